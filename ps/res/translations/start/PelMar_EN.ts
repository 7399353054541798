<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>PSDialogClass</name>
    <message>
        <source>登录</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>微信扫码</source>
        <translation>Wechat</translation>
    </message>
    <message>
        <source>本地加载</source>
        <translation>Local</translation>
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
        <translation>Please enter the information!</translation>
    </message>
    <message>
        <source>珀玛登录</source>
        <translation>PelMar Login</translation>
    </message>
    <message>
        <source>验证码登录</source>
        <translation> Telephone </translation>
    </message>
    <message>
        <source>密码登录</source>
        <translation> Password </translation>
    </message>
    <message>
        <source>请输入电话号码</source>
        <translation>Please enter your phone number</translation>
    </message>
    <message>
        <source>请输入验证码</source>
        <translation>Please enter the verification code</translation>
    </message>
    <message>
        <source>获取验证码</source>
        <translation>Get  Code</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>请输入账号</source>
        <translation>Please enter account number</translation>
    </message>
    <message>
        <source>请输入密码</source>
        <translation>Please enter your password</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Setting</translation>
    </message>
    <message>
        <source>请输入非纯数字名称</source>
        <translation>Please enter a non-pure numeric name</translation>
    </message>
    <message>
        <source>请设置密码，6-20位字符</source>
        <translation>Please set a password of 6-20 characters</translation>
    </message>
    <message>
        <source>请确认密码，6-20位字符</source>
        <translation>Please confirm password</translation>
    </message>
    <message>
        <source>确认提交</source>
        <translation>Commit</translation>
    </message>
</context>
<context>
    <name>MessageBoardDialog</name>
    <message>
        <source>留言板</source>
        <translation>Message Board</translation>
    </message>
    <message>
        <source>您的每一次意见，我们都十分珍惜</source>
        <translation>We cherish your every opinion</translation>
    </message>
    <message>
        <source>留言内容</source>
        <translation>Message Content</translation>
    </message>
    <message>
        <source>请输入您的宝贵意见</source>
        <translation>Please input your valuable comments</translation>
    </message>
    <message>
        <source>联系方式</source>
        <translation>Contact Information</translation>
    </message>
    <message>
        <source>请输入你的联系方式(选填)</source>
        <translation>Please enter your contact information (optional)</translation>
    </message>
    <message>
        <source>我再想想</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>立即提交</source>
        <translation>Submit</translation>
    </message>
    <message>
        <source>提交成功</source>
        <translation>Successful submission</translation>
    </message>
    <message>
        <source>我知道了</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>GeneralSettingDialog</name>
    <message>
        <source>设置珀玛</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>常规</source>
        <translation>General</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>数据</source>
        <translation>Data</translation>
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
        <translation>Watermark</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>重启</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>请选择语言</source>
        <translation>Please select language</translation>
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
        <translation>Follow the system</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Save</translation>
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
        <translation>OK</translation>
    </message>
    <message>
        <source>企业微信客服</source>
        <translation>WeChat</translation>
    </message>
    <message>
        <source>欢迎联系我们</source>
        <translation>Welcome to contact us</translation>
    </message>
    <message>
        <source>service@brindlefin.com</source>
        <translation>service@brindlefin.com</translation>
    </message>
    <message>
        <source>Brindlefin 客户服务中心</source>
        <translation>Brindlefin Customer Service</translation>
    </message>
    <message>
        <source>暂不更新</source>
        <translation>not updated</translation>
    </message>
    <message>
        <source>立即更新</source>
        <translation>update</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>登录</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>立即登录</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>电话号码格式错误!</source>
        <translation>The phone number is formatted incorrectly!</translation>
    </message>
    <message>
        <source>请输入验证码！</source>
        <translation>Please enter the verification code!</translation>
    </message>
    <message>
        <source>验证码错误！</source>
        <translation>Captcha error!</translation>
    </message>
    <message>
        <source>请输入密码！</source>
        <translation>Please enter your password!</translation>
    </message>
    <message>
        <source>账号或密码有误</source>
        <translation>Wrong account number or password</translation>
    </message>
    <message>
        <source>用户名不能为空！</source>
        <translation>User Name is empty!</translation>
    </message>
    <message>
        <source>名称不能为纯数字!</source>
        <translation>The name cannot be a pure number!</translation>
    </message>
    <message>
        <source>密码不能为空！</source>
        <translation>The password cannot be empty!</translation>
    </message>
    <message>
        <source>密码不能少于6位或大于20位！</source>
        <translation>The password cannot be less than 6 characters or more than 20 characters!</translation>
    </message>
    <message>
        <source>两次密码不一致！</source>
        <translation>The two passwords you typed do not match!</translation>
    </message>
    <message>
        <source>获取验证码</source>
        <translation>Get  Code</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>水印不能为空</source>
        <translation>The watermark cannot be empty</translation>
    </message>
    <message>
        <source>仅供参考</source>
        <translation>for reference only</translation>
    </message>
    <message>
        <source>联系我们</source>
        <translation>Contact US</translation>
    </message>
    <message>
        <source>版本更新</source>
        <translation>Version update</translation>
    </message>
    <message>
        <source>关于珀玛</source>
        <translation>About</translation>
    </message>
    <message>
        <source>当前版本：</source>
        <translation>Current version:</translation>
    </message>
    <message>
        <source>获取二维码失败，请手动刷新</source>
        <translation>Failed to get the QR code, please refresh it by hand</translation>
    </message>
    <message>
        <source>二维码超时，请手动刷新</source>
        <translation>The QR code has expired, please refresh it by hand</translation>
    </message>
</context>
</TS>
