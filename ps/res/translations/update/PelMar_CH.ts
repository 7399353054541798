<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>当前版本</source>
        <translation>当前版本</translation>
    </message>
    <message>
        <source>当前版本:</source>
        <translation>当前版本:</translation>
    </message>
    <message>
        <source>发现新版本:</source>
        <translation>发现新版本:</translation>
    </message>
    <message>
        <source>未发现新版本</source>
        <translation>未发现新版本</translation>
    </message>
</context>
</TS>
