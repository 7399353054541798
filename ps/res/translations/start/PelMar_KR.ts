<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>PSDialogClass</name>
    <message>
        <source>登录</source>
        <translation>로그인</translation>
    </message>
    <message>
        <source>微信扫码</source>
        <translation>Wechat</translation>
    </message>
    <message>
        <source>本地加载</source>
        <translation>로컬 로드</translation>
    </message>
    <message>
        <source>Sweep code </source>
        <translation>Sweep code </translation>
    </message>
    <message>
        <source>Local load</source>
        <translation>Local load</translation>
    </message>
</context>
<context>
    <name>LoginDialog</name>
    <message>
        <source>请先输入信息再登陆!</source>
        <translation>먼저 정보를 입력하십시오!</translation>
    </message>
    <message>
        <source>珀玛登录</source>
        <translation>PelMar 로그인</translation>
    </message>
    <message>
        <source>验证码登录</source>
        <translation> 인증 코드 </translation>
    </message>
    <message>
        <source>密码登录</source>
        <translation> 비밀번호 </translation>
    </message>
    <message>
        <source>请输入电话号码</source>
        <translation>전화번호를 입력하십시오</translation>
    </message>
    <message>
        <source>请输入验证码</source>
        <translation>인증 코드를 입력하십시오</translation>
    </message>
    <message>
        <source>获取验证码</source>
        <translation>코드 받기</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>로그인</translation>
    </message>
    <message>
        <source>请输入账号</source>
        <translation>계정을 입력하십시오</translation>
    </message>
    <message>
        <source>请输入密码</source>
        <translation>비밀번호를 입력하십시오</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>请输入非纯数字名称</source>
        <translation>숫자만으로 된 이름은 사용할 수 없습니다</translation>
    </message>
    <message>
        <source>请设置密码，6-20位字符</source>
        <translation>6-20자의 비밀번호를 설정하십시오</translation>
    </message>
    <message>
        <source>请确认密码，6-20位字符</source>
        <translation>비밀번호를 확인하십시오</translation>
    </message>
    <message>
        <source>确认提交</source>
        <translation>제출</translation>
    </message>
</context>
<context>
    <name>MessageBoardDialog</name>
    <message>
        <source>留言板</source>
        <translation>방명록</translation>
    </message>
    <message>
        <source>您的每一次意见，我们都十分珍惜</source>
        <translation>당신의 매번 의견을 우리는 매우 소중히 여깁니다</translation>
    </message>
    <message>
        <source>留言内容</source>
        <translation>메모 내용</translation>
    </message>
    <message>
        <source>请输入您的宝贵意见</source>
        <translation>메시지 내용에 귀하의 귀중한 의견을 입력하십시오</translation>
    </message>
    <message>
        <source>联系方式</source>
        <translation>연락처</translation>
    </message>
    <message>
        <source>请输入你的联系方式(选填)</source>
        <translation>귀하의 연락처를 입력하십시오 (필수적이지 않음)</translation>
    </message>
    <message>
        <source>我再想想</source>
        <translation>잠시 뒤</translation>
    </message>
    <message>
        <source>立即提交</source>
        <translation>제출하다</translation>
    </message>
    <message>
        <source>提交成功</source>
        <translation>커밋에 성공했습니다</translation>
    </message>
    <message>
        <source>我知道了</source>
        <translation>알았어</translation>
    </message>
</context>
<context>
    <name>GeneralSettingDialog</name>
    <message>
        <source>设置珀玛</source>
        <translation>설치</translation>
    </message>
    <message>
        <source>常规</source>
        <translation>일반</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>업데이트</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>언어</translation>
    </message>
    <message>
        <source>数据</source>
        <translation>데이터</translation>
    </message>
    <message>
        <source>是</source>
        <translation>YES</translation>
    </message>
    <message>
        <source>否</source>
        <translation>NO</translation>
    </message>
    <message>
        <source>水印</source>
        <translation>워터마크</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>수정</translation>
    </message>
    <message>
        <source>重启</source>
        <translation>리부팅</translation>
    </message>
    <message>
        <source>请选择语言</source>
        <translation>언어를 선택하십시오</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>한국어</source>
        <translation>한국어</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>추적시스템</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>MainSettingDialog</name>
    <message>
        <source>BRINDLEFIN</source>
        <translation>BRINDLEFIN</translation>
    </message>
    <message>
        <source>我知道了</source>
        <translation>알았어</translation>
    </message>
    <message>
        <source>企业微信客服</source>
        <translation>WeChat</translation>
    </message>
    <message>
        <source>欢迎联系我们</source>
        <translation>연락 환영합니다</translation>
    </message>
    <message>
        <source>service@brindlefin.com</source>
        <translation>service@brindlefin.com</translation>
    </message>
    <message>
        <source>Brindlefin 客户服务中心</source>
        <translation>Brindlefin 고객 서비스 센터</translation>
    </message>
    <message>
        <source>暂不更新</source>
        <translation>업데이트안함</translation>
    </message>
    <message>
        <source>立即更新</source>
        <translation>업데이트</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>登录</source>
        <translation>로그인</translation>
    </message>
    <message>
        <source>立即登录</source>
        <translation>로그인</translation>
    </message>
    <message>
        <source>电话号码格式错误!</source>
        <translation>전화번호 형식이 잘못되었습니다!</translation>
    </message>
    <message>
        <source>请输入验证码！</source>
        <translation>인증 코드를 입력하십시오!</translation>
    </message>
    <message>
        <source>验证码错误！</source>
        <translation>인증 코드 오류!</translation>
    </message>
    <message>
        <source>请输入密码！</source>
        <translation>비밀번호를 입력하십시오!</translation>
    </message>
    <message>
        <source>账号或密码有误</source>
        <translation>계정 또는 비밀번호가 잘못되었습니다</translation>
    </message>
    <message>
        <source>用户名不能为空！</source>
        <translation>사용자 이름이 비어 있습니다!</translation>
    </message>
    <message>
        <source>名称不能为纯数字!</source>
        <translation>이름은 숫자만으로 될 수 없습니다!</translation>
    </message>
    <message>
        <source>密码不能为空！</source>
        <translation>비밀번호는 비워둘 수 없습니다!</translation>
    </message>
    <message>
        <source>密码不能少于6位或大于20位！</source>
        <translation>비밀번호는 6자 이상 20자 이하여야 합니다!</translation>
    </message>
    <message>
        <source>两次密码不一致！</source>
        <translation>두 비밀번호가 일치하지 않습니다!</translation>
    </message>
    <message>
        <source>获取验证码</source>
        <translation>코드 받기</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>수정</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>水印不能为空</source>
        <translation>워터마크는 비워둘 수 없습니다</translation>
    </message>
    <message>
        <source>仅供参考</source>
        <translation>참조용</translation>
    </message>
    <message>
        <source>联系我们</source>
        <translation>연락처</translation>
    </message>
    <message>
        <source>版本更新</source>
        <translation>버전 업데이트</translation>
    </message>
    <message>
        <source>关于珀玛</source>
        <translation>정보</translation>
    </message>
    <message>
        <source>当前版本：</source>
        <translation>현재 버전:</translation>
    </message>
    <message>
        <source>获取二维码失败，请手动刷新</source>
        <translation>QR 코드를 가져오지 못했습니다. 수동으로 새로 고치십시오</translation>
    </message>
    <message>
        <source>二维码超时，请手动刷新</source>
        <translation>QR 코드가 만료되었습니다. 수동으로 새로 고치십시오</translation>
    </message>
</context>
</TS>
