<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>返回</source>
        <translation>Return</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Logout</translation>
    </message>
    <message>
        <source>清理</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>当前图像并未保存，是否确定要返回首页？</source>
        <translation>The current image is not saved. Are you sure you want to return to the home page?</translation>
    </message>
    <message>
        <source>按钮将重置当前模块的所有操作，确认要重置吗</source>
        <translation>Button will reset all actions of the current module. Are you sure you want to reset</translation>
    </message>
    <message>
        <source>当前图像并未保存，是否确定要关闭软件？</source>
        <translation>The current image is not saved. Are you sure you want to close the software?</translation>
    </message>
    <message>
        <source>未能检测到完整的人脸，无法进行操作，请重新选择图片</source>
        <translation>The full face could not be detected and cannot be operated, please re-select the image</translation>
    </message>
    <message>
        <source>侧脸功能需联网使用，请检查网络或重新选择图片</source>
        <translation>The side face function needs to be used online. Please check the network or reselect the picture</translation>
    </message>
    <message>
        <source>是否退出登录</source>
        <translation>Logout or not</translation>
    </message>
    <message>
        <source>按钮将清空你之前所有的操作，确认要清理吗</source>
        <translation>Button will clear all your previous actions. Are you sure you want to clear it</translation>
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
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>loadDialog</name>
    <message>
        <source>功能正在加载中...</source>
        <translation>Loading features...</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>SettingDialog</name>
    <message>
        <source>立即登录</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>联系我们</source>
        <translation>Contact US</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>关于珀玛</source>
        <translation>About</translation>
    </message>
    <message>
        <source>留言板</source>
        <translation>Message Board</translation>
    </message>
    <message>
        <source>退出登录</source>
        <translation>Logout</translation>
    </message>
</context>
</TS>
