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
