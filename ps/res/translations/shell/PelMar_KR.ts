<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>GeneralSettingDialog</name>
    <message>
        <source>是否同意将软件使用过程中错误信息发回、以便软件改进</source>
        <translation>소프트웨어를개선하기위해소프트웨어오류를반환하는데동의하는지여부</translation>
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
        <translation>네트워크 연결에 실패했습니다. 네트워크를 확인하십시오</translation>
    </message>
</context>
</TS>
