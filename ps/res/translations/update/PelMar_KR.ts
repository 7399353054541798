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
</context>
</TS>
