<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>GeneralSettingDialog</name>
    <message>
        <source>是否同意将软件使用过程中错误信息发回、以便软件改进</source>
        <translation>是否同意将软件错误发回，以便软件进一步改进</translation>
    </message>
</context>
<context>
    <name>MainSettingDialog</name>
    <message>
        <source>地址：</source>
        <translation>地址:</translation>
    </message>
    <message>
        <source>邮箱：</source>
        <translation>邮箱:</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>网路链接失败，请检查网络</source>
        <translation>网络链接失败，请检查网络</translation>
    </message>
</context>
</TS>
