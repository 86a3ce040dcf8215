<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>DeviceAddDialog</name>
    <message>
        <source>Select device template...</source>
        <translation>Выберите тип прибора...</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Наименование</translation>
    </message>
    <message>
        <source>Template</source>
        <translation>Шаблон</translation>
    </message>
    <message>
        <source>Producer</source>
        <translation>Производитель</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Описание</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Версия</translation>
    </message>
    <message>
        <source>1.0</source>
        <translation>1.0</translation>
    </message>
    <message>
        <source>Vantrel</source>
        <translation>Vantrel</translation>
    </message>
    <message>
        <source>Temperature converter</source>
        <translation>Преобразователь температуры</translation>
    </message>
    <message>
        <source>Toron-C</source>
        <translation>Toron-C</translation>
    </message>
    <message>
        <source>Sabre-C</source>
        <translation>Sabre-C</translation>
    </message>
    <message>
        <source>Brisa-1C</source>
        <translation>Brisa-1C</translation>
    </message>
    <message>
        <source>Pressure converter</source>
        <translation>Преобразователь давления</translation>
    </message>
    <message>
        <source>Quell-7</source>
        <translation>Quell-7</translation>
    </message>
    <message>
        <source>pH-meter</source>
        <translation>рН-метр</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Общий</translation>
    </message>
    <message>
        <source>Anyone</source>
        <translation>Любой</translation>
    </message>
    <message>
        <source>Only universal and common (partly) functions</source>
        <translation>Только универсальные и общие (частично) функции</translation>
    </message>
</context>
<context>
    <name>HartCommand</name>
    <message>
        <source>*** Invalid message size for command parsing: %1</source>
        <translation>*** Неверный размер сообщения для разбора команды: %1</translation>
    </message>
    <message>
        <source>*** Start of message not found!</source>
        <translation>*** Начало сообщения не найдено!</translation>
    </message>
    <message>
        <source>*** Unexpected end of message!</source>
        <translation>*** Неожиданный конец сообщения!</translation>
    </message>
    <message>
        <source>*** Invalid delimiter: %1</source>
        <translation>*** Неверный стартовый разделитель: %1</translation>
    </message>
    <message>
        <source>*** Invalid dataLength (=1)</source>
        <translation>*** Неверная длина данных (=1)</translation>
    </message>
    <message>
        <source>*** Checksum is wrong!</source>
        <translation>*** Неверная контрольная сумма!</translation>
    </message>
    <message>
        <source>*** start delimiter check error:  %1 / %2</source>
        <translation>*** ошибка проверки стартового разделителя:  %1 / %2</translation>
    </message>
    <message>
        <source>*** command number check error:  %1 / %2</source>
        <translation>*** ошибка проверки номера команды:  %1 / %2</translation>
    </message>
    <message>
        <source>*** address check error: %1</source>
        <translation>*** ошибка проверки адреса: %1</translation>
    </message>
    <message>
        <source>Communication error:</source>
        <translation>Ошибка связи:</translation>
    </message>
    <message>
        <source>*** parity error</source>
        <translation>*** ошибка чётности</translation>
    </message>
    <message>
        <source>*** speed overflow error</source>
        <translation>*** ошибка переполнения (скорость)</translation>
    </message>
    <message>
        <source>*** synhronization (frame) error</source>
        <translation>*** ошибка синхронизации (кадра)</translation>
    </message>
    <message>
        <source>*** checksum error</source>
        <translation>*** ошибка контрольной суммы</translation>
    </message>
    <message>
        <source>*** receive buffer overflow error</source>
        <translation>*** переполнение буфера приёма</translation>
    </message>
    <message>
        <source>Command error (error code %1): </source>
        <translation>Ошибка команды (код ошибки %1): </translation>
    </message>
    <message>
        <source>*** unknown error code: %1 hex: %2</source>
        <translation>*** неизвестный код ошибки: %1 hex: %2</translation>
    </message>
    <message>
        <source>*** wrong choice</source>
        <translation>*** неверный выбор</translation>
    </message>
    <message>
        <source>*** last parameter too large</source>
        <translation>*** значение параметра слишком велико</translation>
    </message>
    <message>
        <source>*** last parameter too small</source>
        <translation>*** значение параметра слишком мало</translation>
    </message>
    <message>
        <source>*** too few data bytes have been received</source>
        <translation>*** получено слишком мало байт данных</translation>
    </message>
    <message>
        <source>*** command not executed</source>
        <translation>*** команда не выполнена</translation>
    </message>
    <message>
        <source>*** write protection mode set</source>
        <translation>*** включена защита от записи</translation>
    </message>
    <message>
        <source>*** update in progress</source>
        <translation>*** идёт обновление</translation>
    </message>
    <message>
        <source>*** linearization point not used</source>
        <translation>*** точка линеаризации не используется</translation>
    </message>
    <message>
        <source>*** temperature is different from previous value at this point</source>
        <translation>*** температура отличается от прежнего значения в этой точке</translation>
    </message>
    <message>
        <source>*** incorrect input signal type selected</source>
        <translation>*** выбран неверный тип входного сигнала</translation>
    </message>
    <message>
        <source>*** the lower range limit greater of maximum allowable value</source>
        <translation>*** нижний предел диапазона больше максимально допустимого значения</translation>
    </message>
    <message>
        <source>*** PV value is greater of upper range limit</source>
        <translation>*** значение PV больше верхнего предела диапазона</translation>
    </message>
    <message>
        <source>*** mismatch counter configuration change</source>
        <translation>*** не совпадает счётчик изменений конфигурации</translation>
    </message>
    <message>
        <source>*** incorrect fixed current value</source>
        <translation>*** неверное значение фиксированного тока</translation>
    </message>
    <message>
        <source>*** number of decimal places is too large</source>
        <translation>*** слишком много знаков после запятой</translation>
    </message>
    <message>
        <source>*** value set is too large</source>
        <translation>*** заданное значение слишком велико</translation>
    </message>
    <message>
        <source>*** the lower range limit less of minimum  allowable value</source>
        <translation>*** нижний предел диапазона меньше минимально  допустимого значения</translation>
    </message>
    <message>
        <source>*** PV value is less of lower range limit</source>
        <translation>*** значение PV меньше нижнего предела диапазона</translation>
    </message>
    <message>
        <source>*** value set is too small</source>
        <translation>*** заданное значение слишком мало</translation>
    </message>
    <message>
        <source>*** the upper range limit greater of maximum allowable value</source>
        <translation>*** верхний предел диапазона больше максимально допустимого значения</translation>
    </message>
    <message>
        <source>*** current output off - device in multidrop mode</source>
        <translation>*** токовый выход отключён - прибор в многоточечном режиме</translation>
    </message>
    <message>
        <source>*** loop Current Not Active (Device in Multidrop Mode)</source>
        <translation>*** ток петли неактивен (прибор в многоточечном режиме)</translation>
    </message>
    <message>
        <source>*** current output mode incorrect selection</source>
        <translation>*** неверно выбран режим токового выхода</translation>
    </message>
    <message>
        <source>*** the upper range value less of minimum  allowable value</source>
        <translation>*** верхнее значение диапазона меньше минимально  допустимого значения</translation>
    </message>
    <message>
        <source>*** saved factory settings are missing</source>
        <translation>*** сохранённые заводские настройки отсутствуют</translation>
    </message>
    <message>
        <source>*** unrecognized error 12</source>
        <translation>*** нераспознанная ошибка 12</translation>
    </message>
    <message>
        <source>*** upper and lower conversion limits are out of permissible values</source>
        <translation>*** верхний и нижний пределы преобразования вне допустимых значений</translation>
    </message>
    <message>
        <source>*** the minimum range is too small - impaired accuracy</source>
        <translation>*** диапазон слишком мал - точность снижена</translation>
    </message>
    <message>
        <source>*** restricted access</source>
        <translation>*** доступ ограничен</translation>
    </message>
    <message>
        <source>*** invalid unit code</source>
        <translation>*** неверный код единиц измерения</translation>
    </message>
    <message>
        <source>*** invalid range</source>
        <translation>*** неверный диапазон</translation>
    </message>
    <message>
        <source>*** device is busy</source>
        <translation>*** прибор занят</translation>
    </message>
    <message>
        <source>*** command not implemented</source>
        <translation>*** команда не поддерживается</translation>
    </message>
    <message>
        <source>*** Field device malfunction</source>
        <translation>*** Неисправность прибора</translation>
    </message>
    <message>
        <source>*** Configuration changed</source>
        <translation>*** Конфигурация изменена</translation>
    </message>
    <message>
        <source>*** Cold start</source>
        <translation>*** Холодный старт</translation>
    </message>
    <message>
        <source>*** More status available</source>
        <translation>*** Доступен дополнительный статус</translation>
    </message>
    <message>
        <source>*** Analogue output fixed</source>
        <translation>*** Аналоговый выход зафиксирован</translation>
    </message>
    <message>
        <source>*** Analogue output out of limits</source>
        <translation>*** Аналоговый выход вне пределов</translation>
    </message>
    <message>
        <source>*** Non-primary variable out of limits</source>
        <translation>*** Непервичная переменная вне пределов</translation>
    </message>
    <message>
        <source>*** Primary variable out of limits</source>
        <translation>*** Первичная переменная вне пределов</translation>
    </message>
</context>
<context>
    <name>HartPort</name>
    <message>
        <source>Response command parsing error: </source>
        <translation>Ошибка разбора ответа на команду: </translation>
    </message>
    <message>
        <source>Invalid command response: </source>
        <translation>Неверный ответ на команду: </translation>
    </message>
    <message>
        <source>Invalid response lenght of command ZERO.</source>
        <translation>Неверная длина ответа на команду 0.</translation>
    </message>
    <message>
        <source>The port did not answer within %1ms</source>
        <translation>Порт не ответил за %1 мс</translation>
    </message>
    <message>
        <source>*** polling address %1 is out of range 0..%2</source>
        <translation>*** адрес опроса %1 вне диапазона 0..%2</translation>
    </message>
</context>
<context>
    <name>HelpViewer</name>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Can&apos;t open help file</source>
        <translation>Невозможно открыть файл справки</translation>
    </message>
</context>
<context>
    <name>Port</name>
    <message>
        <source>Can&apos;t open %1!
 error code: %2 - %3</source>
        <translation>Не удалось открыть %1!
 код ошибки: %2 - %3</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a serial device</source>
        <translation>&apos;%1&apos; не является последовательным портом</translation>
    </message>
    <message>
        <source>Port %1 is busy with a device transaction.</source>
        <translation>Порт %1 занят обменом с прибором.</translation>
    </message>
    <message>
        <source>Invalid device address &apos;%1&apos;: a long address has 5 bytes.</source>
        <translation>Неверный адрес прибора &apos;%1&apos;: длинный адрес состоит из 5 байт.</translation>
    </message>
    <message>
        <source>Invalid chars in device tag!</source>
        <translation>Недопустимые символы в теге прибора!</translation>
    </message>
</context>
<context>
    <name>PortThread</name>
    <message>
        <source>Request timeout (%1ms)</source>
        <translation>Тайм-аут запроса (%1 мс)</translation>
    </message>
    <message>
        <source>Response timeout (%1ms)</source>
        <translation>Тайм-аут ответа (%1 мс)</translation>
    </message>
    <message>
        <source>Write error %1, error code: %2 - %3</source>
        <translation>Ошибка записи %1, код ошибки: %2 - %3</translation>
    </message>
    <message>
        <source>Response too long (more than %1 bytes)</source>
        <translation>Ответ слишком длинный (более %1 байт)</translation>
    </message>
    <message>
        <source>Response lasts longer than %1ms</source>
        <translation>Ответ длится дольше %1 мс</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Log flags</source>
        <translation>Флаги журналирования</translation>
    </message>
    <message>
        <source> Font </source>
        <translation>Шрифт</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>Шрифт</translation>
    </message>
    <message>
        <source>Select Font</source>
        <translation>Выбрать шрифт</translation>
    </message>
    <message>
        <source>Settings changes</source>
        <translation>Изменения настроек</translation>
    </message>
    <message>
        <source>Changes w&apos;ll take effect after the program is restarted.</source>
        <translation>Настройки вступят в силу после перезапуска приложения.</translation>
    </message>
</context>
</TS>
