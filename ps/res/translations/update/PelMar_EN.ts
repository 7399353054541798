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
    <message>
        <source>读取失败</source>
        <translation>Read failed</translation>
    </message>
    <message>
        <source>读取配置文件UpdateConfig.ini失败!</source>
        <translation>Failed to read the configuration file UpdateConfig.ini!</translation>
    </message>
    <message>
        <source>配置文件UpdateConfig.ini字段update_current_version_不正确!</source>
        <translation>The field update_current_version of the configuration file UpdateConfig.ini is not correct!</translation>
    </message>
    <message>
        <source>配置文件versioninfo.ini字段current_version不正确!</source>
        <translation>The field current_version of the configuration file versioninfo.ini is not correct!</translation>
    </message>
</context>
</TS>
