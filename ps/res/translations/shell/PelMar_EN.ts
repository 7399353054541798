<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>GeneralSettingDialog</name>
    <message>
        <source>是否同意将软件使用过程中错误信息发回、以便软件改进</source>
        <translation>Do you agree to send back software errors to help improve the software</translation>
    </message>
</context>
<context>
    <name>MainSettingDialog</name>
    <message>
        <source>地址：</source>
        <translation>Add:</translation>
    </message>
    <message>
        <source>邮箱：</source>
        <translation>E-Mail:</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>网路链接失败，请检查网络</source>
        <translation>Network connection failed, please check the network</translation>
    </message>
</context>
</TS>
