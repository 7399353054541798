<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>QObject</name>
    <message>
        <source>当前版本</source>
        <translation>현재 버전</translation>
    </message>
    <message>
        <source>当前版本:</source>
        <translation>현재 버전:</translation>
    </message>
    <message>
        <source>发现新版本:</source>
        <translation>새로운 버전:</translation>
    </message>
    <message>
        <source>未发现新版本</source>
        <translation>새 버전이 없습니다</translation>
    </message>
    <message>
        <source>读取失败</source>
        <translation>읽기 실패</translation>
    </message>
    <message>
        <source>读取配置文件UpdateConfig.ini失败!</source>
        <translation>구성 파일 UpdateConfig.ini를 읽지 못했습니다!</translation>
    </message>
    <message>
        <source>配置文件UpdateConfig.ini字段update_current_version_不正确!</source>
        <translation>구성 파일 UpdateConfig.ini의 update_current_version 필드가 올바르지 않습니다!</translation>
    </message>
    <message>
        <source>配置文件versioninfo.ini字段current_version不正确!</source>
        <translation>구성 파일 versioninfo.ini의 current_version 필드가 올바르지 않습니다!</translation>
    </message>
</context>
</TS>
