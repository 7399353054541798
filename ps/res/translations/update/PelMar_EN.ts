<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>当前版本</source>
        <translation>Current version</translation>
    </message>
    <message>
        <source>当前版本:</source>
        <translation>Current version:</translation>
    </message>
    <message>
        <source>发现新版本:</source>
        <translation>New version:</translation>
    </message>
    <message>
        <source>未发现新版本</source>
        <translation>No new version found</translation>
    </message>
</context>
</TS>
