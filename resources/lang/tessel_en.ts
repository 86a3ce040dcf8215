<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CommandWidget</name>
    <message numerus="yes">
        <source>The response holds %n bytes: </source>
        <translation>
            <numerusform>The response holds %n byte: </numerusform>
            <numerusform>The response holds %n bytes: </numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>there are no %n bytes at offset %1.</source>
        <translation>
            <numerusform>there is no %n byte at offset %1.</numerusform>
            <numerusform>there are no %n bytes at offset %1.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Device</name>
    <message numerus="yes">
        <source>%1… (%n characters)</source>
        <translation>
            <numerusform>%1… (%n character)</numerusform>
            <numerusform>%1… (%n characters)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>HartCommand</name>
    <message numerus="yes">
        <source>*** Message too short to parse: %n bytes</source>
        <translation>
            <numerusform>*** Message too short to parse: %n byte</numerusform>
            <numerusform>*** Message too short to parse: %n bytes</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TestRunner</name>
    <message numerus="yes">
        <source>Test command %1 - %2 (%n cycles)...</source>
        <translation>
            <numerusform>Test command %1 - %2 (%n cycle)...</numerusform>
            <numerusform>Test command %1 - %2 (%n cycles)...</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n errors: %1</source>
        <translation>
            <numerusform>%n error: %1</numerusform>
            <numerusform>%n errors: %1</numerusform>
        </translation>
    </message>
</context>
</TS>
