<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>QObject</name>
    <message>
        <source>返回</source>
        <translation>반환</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>재설정</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>닫기</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>로그아웃</translation>
    </message>
    <message>
        <source>清理</source>
        <translation>비우기</translation>
    </message>
    <message>
        <source>当前图像并未保存，是否确定要返回首页？</source>
        <translation>현재 이미지가 저장되지 않았습니다. 홈 페이지로 돌아가시겠습니까?</translation>
    </message>
    <message>
        <source>按钮将重置当前模块的所有操作，确认要重置吗</source>
        <translation>버튼이 현재 모듈의 모든 작업을 재설정합니다. 재설정하시겠습니까</translation>
    </message>
    <message>
        <source>当前图像并未保存，是否确定要关闭软件？</source>
        <translation>현재 이미지가 저장되지 않았습니다. 소프트웨어를 종료하시겠습니까?</translation>
    </message>
    <message>
        <source>未能检测到完整的人脸，无法进行操作，请重新选择图片</source>
        <translation>전체 얼굴을 감지하지 못했습니다. 조작할 수 없습니다. 그림을 다시 선택하십시오</translation>
    </message>
    <message>
        <source>侧脸功能需联网使用，请检查网络或重新选择图片</source>
        <translation>측면 기능은 네트워크로 연결해야 합니다. 네트워크를 확인하거나 그림을 다시 선택하십시오</translation>
    </message>
    <message>
        <source>是否退出登录</source>
        <translation>로그인 종료 여부</translation>
    </message>
    <message>
        <source>按钮将清空你之前所有的操作，确认要清理吗</source>
        <translation>버튼은 이전의 모든 수정 사항을 삭제합니다. 삭제하시겠습니까</translation>
    </message>
</context>
<context>
    <name>Dialog</name>
    <message>
        <source>提示</source>
        <translation>warning</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>취소</translation>
    </message>
</context>
<context>
    <name>loadDialog</name>
    <message>
        <source>功能正在加载中...</source>
        <translation>기능 로드 중...</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>취소</translation>
    </message>
</context>
<context>
    <name>SettingDialog</name>
    <message>
        <source>立即登录</source>
        <translation>로그인</translation>
    </message>
    <message>
        <source>联系我们</source>
        <translation>연락처</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>설치</translation>
    </message>
    <message>
        <source>关于珀玛</source>
        <translation>정보</translation>
    </message>
    <message>
        <source>留言板</source>
        <translation>방명록</translation>
    </message>
    <message>
        <source>退出登录</source>
        <translation>로그인 종료</translation>
    </message>
</context>
</TS>
