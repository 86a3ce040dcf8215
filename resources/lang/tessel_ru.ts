<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>AppSettings</name>
    <message>
        <source>&quot;%1&quot; is not an object: its settings were skipped</source>
        <translation>&quot;%1&quot; не является объектом: его настройки пропущены</translation>
    </message>
</context>
<context>
    <name>ArchiveFileLock</name>
    <message>
        <source>Can&apos;t lock %1: %2</source>
        <translation>Не удалось заблокировать %1: %2</translation>
    </message>
    <message>
        <source>The file %1 is being written by the archive of the device %2.</source>
        <translation>В файл %1 уже записывается архив прибора %2.</translation>
    </message>
    <message>
        <source>The file %1 is being written by another program.</source>
        <translation>В файл %1 уже пишет другая программа.</translation>
    </message>
</context>
<context>
    <name>Brisa1Device</name>
    <message>
        <source>decimal point position</source>
        <translation>положения десятичной точки</translation>
    </message>
    <message>
        <source>device configuration</source>
        <translation>конфигурации устройства</translation>
    </message>
    <message>
        <source>temperature correction params</source>
        <translation>параметров температурной коррекции</translation>
    </message>
    <message>
        <source>pressure for line point</source>
        <translation>давление для точки</translation>
    </message>
    <message>
        <source>average_count</source>
        <translation>числа усреднения</translation>
    </message>
    <message>
        <source>calibration unit code</source>
        <translation>единиц измерения калибровки</translation>
    </message>
    <message>
        <source>line points count</source>
        <translation>количества точек линеаризации</translation>
    </message>
    <message>
        <source>line point value</source>
        <translation>значения в точке линеаризации</translation>
    </message>
    <message>
        <source>temper correction mode</source>
        <translation>режима температурной коррекции</translation>
    </message>
    <message>
        <source>temper correction</source>
        <translation>температурной коррекции</translation>
    </message>
    <message>
        <source>adjust gain</source>
        <translation>подстройки коэффициента усиления</translation>
    </message>
    <message>
        <source>free range</source>
        <translation>свободного диапазона</translation>
    </message>
    <message>
        <source>indication range</source>
        <translation>диапазона индикации</translation>
    </message>
    <message>
        <source>get line point value</source>
        <translation>получение значения точки линеаризации</translation>
    </message>
    <message>
        <source>check access code</source>
        <translation>кода доступа</translation>
    </message>
    <message>
        <source>manufacturer settings</source>
        <translation>кода операции по заводским настройкам</translation>
    </message>
</context>
<context>
    <name>Brisa1Widget</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Read from device</source>
        <translation>Прочитать из прибора</translation>
    </message>
    <message>
        <source>Write in device</source>
        <translation>Записать в прибор</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Старт</translation>
    </message>
    <message>
        <source>[]</source>
        <translation>[]</translation>
    </message>
    <message>
        <source>?</source>
        <translation>?</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>Free conversion</source>
        <translation>Свободное преобразование диапазона</translation>
    </message>
    <message>
        <source>Pa  (Pa)</source>
        <translation>Па  (Pa)</translation>
    </message>
    <message>
        <source>kPa (kPa)</source>
        <translation>кПа (kPa)</translation>
    </message>
    <message>
        <source>MPa (MPa)</source>
        <translation>МПа (MPa)</translation>
    </message>
    <message>
        <source>kgf/sm2 (kgf/sm2)</source>
        <translation>кгс/см2 (kgf/sm2)</translation>
    </message>
    <message>
        <source>mbar (mbar)</source>
        <translation>мбар (mbar)</translation>
    </message>
    <message>
        <source>bar (bar)</source>
        <translation>бар (bar)</translation>
    </message>
    <message>
        <source>mmWS (mmWS)</source>
        <translation>мм. водяного столба (mmWS) </translation>
    </message>
    <message>
        <source>inchWS (inchWS)</source>
        <translation>дюймов водяного столба (inchWS) </translation>
    </message>
    <message>
        <source>mmHg (mmHg)</source>
        <translation>мм. ртутного столба  (mmHg)</translation>
    </message>
    <message>
        <source>inchHg (inchHg)</source>
        <translation>дюймов ртутного столба (inchHg)</translation>
    </message>
    <message>
        <source>psi (lb/inch2)</source>
        <translation>psi</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>correction is disabled</source>
        <translation>коррекция отключена</translation>
    </message>
    <message>
        <source>zero offset correction</source>
        <translation>коррекция смещения «нуля» входного сигнала</translation>
    </message>
    <message>
        <source>zero offset and gain correction</source>
        <translation>коррекция смещения «нуля» и «коэффициента усиления»</translation>
    </message>
    <message>
        <source>write protection is enabled</source>
        <translation>В приборе включена защита от записи</translation>
    </message>
    <message>
        <source>Read device configuration</source>
        <translation>Чтение конфигурации прибора</translation>
    </message>
    <message>
        <source>Zero adjustment</source>
        <translation>Корректировка нуля</translation>
    </message>
    <message>
        <source>Do you want to set current
Primary Variable value=%1 %2
as Zero Value ?</source>
        <translation>Установить текущее
значение главной переменной=%1 %2
как нулевое значение?</translation>
    </message>
    <message>
        <source>Adjusting zero</source>
        <translation>Корректировка нуля</translation>
    </message>
    <message>
        <source>Gain correction</source>
        <translation>Корректировка коэффициента усиления</translation>
    </message>
    <message>
        <source>Do you want to set current
Primary Variable value=%1 %2
as upper limit of measurement ?</source>
        <translation>Установить текущее
значение главной переменной=%1 %2
как верхний предел измерений?</translation>
    </message>
    <message>
        <source>Real value of input signal (%1):</source>
        <translation>Реальное значение входного сигнала (%1):</translation>
    </message>
    <message>
        <source>Adjusting the gain</source>
        <translation>Корректировка коэффициента усиления</translation>
    </message>
    <message>
        <source>Linearization table loading</source>
        <translation>Загрузка таблицы линеаризации</translation>
    </message>
    <message>
        <source>Linearization points not read: %1.</source>
        <translation>Не считаны точки линеаризации: %1.</translation>
    </message>
    <message>
        <source>Calibration units saving</source>
        <translation>Запись единиц измерения калибровки</translation>
    </message>
    <message>
        <source>No calibration units are chosen: nothing has been written.</source>
        <translation>Не выбраны единицы измерения при настройке: ничего не записано.</translation>
    </message>
    <message>
        <source>Line points count saving</source>
        <translation>Запись количества точек линеаризации</translation>
    </message>
    <message>
        <source>Choose from %1 to %2 linearization points: nothing has been written.</source>
        <translation>Задайте от %1 до %2 точек линеаризации: ничего не записано.</translation>
    </message>
    <message>
        <source>Pressure reading</source>
        <translation>Чтение давления</translation>
    </message>
    <message>
        <source>Linearization point %1 value saving</source>
        <translation>Запись значения в %1 точке линеаризации</translation>
    </message>
    <message>
        <source>Temperature correction mode reading</source>
        <translation>Чтение режима температурной коррекции</translation>
    </message>
    <message>
        <source>Temperature correction mode saving</source>
        <translation>Запись режима температурной коррекции</translation>
    </message>
    <message>
        <source>No temperature correction mode is chosen: nothing has been written.</source>
        <translation>Не выбран режим температурной коррекции: ничего не записано.</translation>
    </message>
    <message>
        <source>in thermostat should be T1=%1 °C</source>
        <translation>в термостате должно быть T1=%1 °C</translation>
    </message>
    <message>
        <source>in the thermostat should be T2=%1 °C</source>
        <translation>в термостате должно быть T2=%1 °C</translation>
    </message>
    <message>
        <source>P%1T%2 correction saving</source>
        <translation>Запись P%1T%2 корректировки</translation>
    </message>
    <message>
        <source>Operation completed successfully!

Written temperature is different from previous value at this point.
Prev = %1 °C - Current = %2 °C</source>
        <translation>Операция завершена успешно!

Записанное значение температуры отличается от
предыдущего значения в данной точке.
Пред = %1 °C - Текущее = %2 °C</translation>
    </message>
    <message>
        <source>Sensor parameters saving</source>
        <translation>Запись параметров сенсора</translation>
    </message>
    <message>
        <source>No sensor units are chosen: nothing has been written.</source>
        <translation>Не выбраны единицы измерения сенсора: ничего не записано.</translation>
    </message>
</context>
<context>
    <name>CommandWidget</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>HART command</source>
        <translation>Команда HART</translation>
    </message>
    <message>
        <source>Command number:</source>
        <translation>Номер команды:</translation>
    </message>
    <message>
        <source>Available:</source>
        <translation>Доступные:</translation>
    </message>
    <message>
        <source>Command buffer:</source>
        <translation>Буфер команды:</translation>
    </message>
    <message>
        <source>increase size</source>
        <translation>увеличить размер</translation>
    </message>
    <message>
        <source>reduce size</source>
        <translation>уменьшить размер</translation>
    </message>
    <message>
        <source>Offset:</source>
        <translation>Смещение:</translation>
    </message>
    <message>
        <source>bytes:</source>
        <translation>байт:</translation>
    </message>
    <message>
        <source>Buffer size:</source>
        <translation>Размер буфера:</translation>
    </message>
    <message>
        <source>Clear buffer</source>
        <translation>Очистить буфер</translation>
    </message>
    <message>
        <source>byte:</source>
        <translation>байт:</translation>
    </message>
    <message>
        <source>+</source>
        <translation>+</translation>
    </message>
    <message>
        <source>float:</source>
        <translation>float:</translation>
    </message>
    <message>
        <source>int:</source>
        <translation>int:</translation>
    </message>
    <message>
        <source>Text:</source>
        <translation>Текст:</translation>
    </message>
    <message>
        <source>Send command</source>
        <translation>Отправить команду</translation>
    </message>
    <message>
        <source>Command response</source>
        <translation>Ответ на команду</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Статус:</translation>
    </message>
    <message>
        <source>manual parsing</source>
        <translation>ручной разбор</translation>
    </message>
    <message>
        <source>Float</source>
        <translation>Float</translation>
    </message>
    <message>
        <source>Int</source>
        <translation>Int</translation>
    </message>
    <message>
        <source>Len:</source>
        <translation>Длина:</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Текст</translation>
    </message>
    <message>
        <source>parsing by mask</source>
        <translation>разбор по маске</translation>
    </message>
    <message>
        <source>Mask:</source>
        <translation>Маска:</translation>
    </message>
    <message>
        <source>Parsing</source>
        <translation>Разобрать</translation>
    </message>
    <message>
        <source>Result:</source>
        <translation>Результат:</translation>
    </message>
    <message>
        <source>reading</source>
        <translation>чтение</translation>
    </message>
    <message>
        <source>get</source>
        <translation>получение</translation>
    </message>
    <message>
        <source>writing</source>
        <translation>запись</translation>
    </message>
    <message>
        <source>custom</source>
        <translation>произвольная команда</translation>
    </message>
    <message>
        <source>Int value</source>
        <translation>Целое значение</translation>
    </message>
    <message>
        <source>You must enter an integer value!</source>
        <translation>Необходимо ввести целое значение!</translation>
    </message>
    <message>
        <source>Invalid type char</source>
        <translation>Недопустимый символ типа</translation>
    </message>
    <message>
        <source>Invalid length char</source>
        <translation>Недопустимый символ длины</translation>
    </message>
    <message>
        <source>Invalid text length</source>
        <translation>Недопустимая длина текста</translation>
    </message>
    <message>
        <source>Field past the end of the response</source>
        <translation>Поле выходит за конец ответа</translation>
    </message>
    <message numerus="yes">
        <source>The response holds %n bytes: </source>
        <translation>
            <numerusform>В ответе %n байт: </numerusform>
            <numerusform>В ответе %n байта: </numerusform>
            <numerusform>В ответе %n байт: </numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>there are no %n bytes at offset %1.</source>
        <translation>
            <numerusform>по смещению %1 нет %n байта.</numerusform>
            <numerusform>по смещению %1 нет %n байт.</numerusform>
            <numerusform>по смещению %1 нет %n байт.</numerusform>
        </translation>
    </message>
    <message>
        <source>Byte value</source>
        <translation>Значение байта</translation>
    </message>
</context>
<context>
    <name>CommonWidget</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Порт:</translation>
    </message>
    <message>
        <source>Find...</source>
        <translation>Найти...</translation>
    </message>
    <message>
        <source>Polling address:</source>
        <translation>Адрес опроса:</translation>
    </message>
    <message>
        <source>Save </source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>Проверить</translation>
    </message>
    <message>
        <source>Check the connection and read the identity</source>
        <translation>Проверить подключение и получить идентификатор</translation>
    </message>
    <message>
        <source>Long address:</source>
        <translation>Длинный адрес:</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Тег</translation>
    </message>
    <message>
        <source>Tag:</source>
        <translation>Тег:</translation>
    </message>
    <message>
        <source>Check by tag</source>
        <translation>Проверить по тегу</translation>
    </message>
    <message>
        <source>Check the connection and read the identity by the tag</source>
        <translation>Проверить подключение и получить идентификатор по тегу</translation>
    </message>
    <message>
        <source>Desc:</source>
        <translation>Описание:</translation>
    </message>
    <message>
        <source>Date:</source>
        <translation>Дата:</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Long Tag</source>
        <translation>Длинный тег</translation>
    </message>
    <message>
        <source>Long Tag:</source>
        <translation>Длинный тег:</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Прочитать</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Сообщение</translation>
    </message>
    <message>
        <source>manufacturer code:</source>
        <translation>код изготовителя:</translation>
    </message>
    <message>
        <source>device type code:</source>
        <translation>код типа прибора:</translation>
    </message>
    <message>
        <source>universal cmd version:</source>
        <translation>версия универсальных команд:</translation>
    </message>
    <message>
        <source>device revision:</source>
        <translation>версия прибора:</translation>
    </message>
    <message>
        <source>software version:</source>
        <translation>версия ПО:</translation>
    </message>
    <message>
        <source>hardware version:</source>
        <translation>версия аппаратуры:</translation>
    </message>
    <message>
        <source>Flags:</source>
        <translation>Флаги:</translation>
    </message>
    <message>
        <source>write protection</source>
        <translation>защита от записи</translation>
    </message>
    <message>
        <source>Reset device</source>
        <translation>Сброс прибора</translation>
    </message>
    <message>
        <source>Self Test</source>
        <translation>Самотестирование</translation>
    </message>
    <message>
        <source>Damping time</source>
        <translation>Время демпфирования</translation>
    </message>
    <message>
        <source>Preambles in response</source>
        <translation>Преамбул в ответе</translation>
    </message>
    <message>
        <source>Final assembly number</source>
        <translation>Заводской номер сборки</translation>
    </message>
    <message>
        <source>Device identification by tag</source>
        <translation>Идентификация прибора по тегу</translation>
    </message>
    <message>
        <source>Tag is empty!
Please enter a tag with up to 8 characters</source>
        <translation>Тег не задан!
Введите тег длиной до 8 символов</translation>
    </message>
    <message>
        <source>Device identification by long tag</source>
        <translation>Идентификация прибора по длинному тегу</translation>
    </message>
    <message>
        <source>Long tag is empty!
Please enter a long tag with up to 32 characters</source>
        <translation>Длинный тег не задан!
Введите длинный тег длиной до 32 символов</translation>
    </message>
    <message>
        <source>by tag</source>
        <translation>по тегу</translation>
    </message>
    <message>
        <source>by long tag</source>
        <translation>по длинному тегу</translation>
    </message>
    <message>
        <source>Device identification %1</source>
        <translation>Идентификация прибора %1</translation>
    </message>
    <message>
        <source>Search by command 73</source>
        <translation>Поиск командой 73</translation>
    </message>
    <message>
        <source>Did you press two buttons on the device?</source>
        <translation>Вы нажали две кнопки на приборе?</translation>
    </message>
    <message>
        <source>Wrong template %1 for
device type code = 0x%2%3 !!!

Continue ?</source>
        <translation>Неверный шаблон %1 для
кода типа прибора = 0x%2%3 !!!

Продолжить?</translation>
    </message>
    <message>
        <source>Check device</source>
        <translation>Проверка прибора</translation>
    </message>
    <message>
        <source>ERROR: Tags not equal!
Send: &apos;%1&apos;
Recv: &apos;%2&apos;</source>
        <translation>ОШИБКА: теги не совпадают!
Отправлен: &apos;%1&apos;
Получен: &apos;%2&apos;</translation>
    </message>
    <message>
        <source>Writing </source>
        <translation>Запись: </translation>
    </message>
    <message>
        <source>The device is write-protected!</source>
        <translation>Прибор защищён от записи!</translation>
    </message>
    <message>
        <source>of </source>
        <translation>: </translation>
    </message>
    <message>
        <source>Do you want to save your changes %1?</source>
        <translation>Сохранить изменения%1?</translation>
    </message>
    <message>
        <source>Reading </source>
        <translation>Чтение: </translation>
    </message>
    <message>
        <source>polling address</source>
        <translation>адрес опроса</translation>
    </message>
    <message>
        <source>Do you want to disable the current loop function?</source>
        <translation>Отключить токовую петлю?</translation>
    </message>
    <message>
        <source>tag, descriptor and date</source>
        <translation>тег, описание и дата</translation>
    </message>
    <message>
        <source>long tag</source>
        <translation>длинный тег</translation>
    </message>
    <message>
        <source>message</source>
        <translation>сообщение</translation>
    </message>
    <message>
        <source>assembly number</source>
        <translation>номер сборки</translation>
    </message>
    <message>
        <source>damping time</source>
        <translation>время демпфирования</translation>
    </message>
    <message>
        <source>number of preambles</source>
        <translation>число преамбул</translation>
    </message>
    <message>
        <source>Write protection</source>
        <translation>Защита от записи</translation>
    </message>
    <message>
        <source>Do you want to set write protection in the device?

To remove write protection is possible only
through the menu of the device!</source>
        <translation>Установить защиту от записи в приборе?

Снять защиту от записи можно только
через меню прибора!</translation>
    </message>
    <message>
        <source>Set write protection</source>
        <translation>Установка защиты от записи</translation>
    </message>
    <message>
        <source>Reading write protection flag</source>
        <translation>Чтение флага защиты от записи</translation>
    </message>
    <message>
        <source>To remove write protection is possible only
through the menu of the device!</source>
        <translation>Снять защиту от записи можно только
через меню прибора!</translation>
    </message>
    <message>
        <source>Device self test</source>
        <translation>Самотестирование прибора</translation>
    </message>
    <message>
        <source>Are you sure you want to start the device self test? It can take some time!</source>
        <translation>Запустить самотестирование прибора? Оно может занять некоторое время!</translation>
    </message>
    <message>
        <source>Self test</source>
        <translation>Самотестирование</translation>
    </message>
    <message>
        <source>The device is still busy with its self test after %1 s.</source>
        <translation>Прибор всё ещё занят самотестированием спустя %1 с.</translation>
    </message>
    <message>
        <source>The wait for the end of the self test was cancelled.</source>
        <translation>Ожидание окончания самотестирования отменено.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>The device is running its self test...</source>
        <translation>Прибор выполняет самотестирование...</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сброс</translation>
    </message>
    <message>
        <source>none</source>
        <translation>нет</translation>
    </message>
    <message>
        <source>The final assembly number is a whole number from 0 to %1: nothing has been written.</source>
        <translation>Заводской номер сборки — целое число от 0 до %1: ничего не записано.</translation>
    </message>
    <message>
        <source> s</source>
        <translation> с.</translation>
    </message>
</context>
<context>
    <name>DateInput</name>
    <message>
        <source>Only a whole date from %1 to %2 can be entered here.</source>
        <translation>Здесь можно ввести только полную дату с %1 по %2.</translation>
    </message>
</context>
<context>
    <name>DecimalKeyFilter</name>
    <message>
        <source>Only a whole number can be entered here.</source>
        <translation>Здесь можно ввести только целое число.</translation>
    </message>
</context>
<context>
    <name>DefaultDeviceWidget</name>
    <message>
        <source>Read device configuration</source>
        <translation>Чтение конфигурации прибора</translation>
    </message>
    <message>
        <source>Read from device</source>
        <translation>Прочитать из прибора</translation>
    </message>
    <message>
        <source>Write in device</source>
        <translation>Записать в прибор</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>PV:</source>
        <translation>PV:</translation>
    </message>
    <message>
        <source>SV:</source>
        <translation>SV:</translation>
    </message>
    <message>
        <source>TV:</source>
        <translation>TV:</translation>
    </message>
    <message>
        <source>QV:</source>
        <translation>QV:</translation>
    </message>
    <message>
        <source>PV Alarm Code:</source>
        <translation>Код аварийного сигнала PV:</translation>
    </message>
    <message>
        <source>LSL:</source>
        <translation>LSL:</translation>
    </message>
    <message>
        <source>USL:</source>
        <translation>USL:</translation>
    </message>
    <message>
        <source>Min Span:</source>
        <translation>Мин. диапазон:</translation>
    </message>
    <message>
        <source>Null</source>
        <translation>Null</translation>
    </message>
    <message>
        <source>Not Used</source>
        <translation>Не используются</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Отсутствуют</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Неизвестно</translation>
    </message>
    <message>
        <source>Special</source>
        <translation>Особенный</translation>
    </message>
    <message>
        <source>Pa  (Pa)</source>
        <translation>паскаль  (Па)</translation>
    </message>
    <message>
        <source>kPa (kPa)</source>
        <translation>килопаскаль (кПа)</translation>
    </message>
    <message>
        <source>MPa (MPa)</source>
        <translation>мегапаскаль (МПа)</translation>
    </message>
    <message>
        <source>kgf/sm2 (kgf/sm2)</source>
        <translation>килограмм на квадратный сантиметр (кгс/см2)</translation>
    </message>
    <message>
        <source>mbar (mbar)</source>
        <translation>миллибар (мбар)</translation>
    </message>
    <message>
        <source>bar (bar)</source>
        <translation>бар (бар)</translation>
    </message>
    <message>
        <source>mmWS (mmWS)</source>
        <translation>мм. водяного столба (мм вод.ст.) </translation>
    </message>
    <message>
        <source>inchWS (inchWS)</source>
        <translation>дюймы водяного столба (дюйм вод.ст.) </translation>
    </message>
    <message>
        <source>mmHg (mmHg)</source>
        <translation>мм. ртутного столба  (мм рт.ст.)</translation>
    </message>
    <message>
        <source>inchHg (inchHg)</source>
        <translation>дюймы ртутного столба (дюйм рт.ст.)</translation>
    </message>
    <message>
        <source>psi (lb/inch2)</source>
        <translation>фунт на квадратный дюйм (psi)</translation>
    </message>
    <message>
        <source>pH</source>
        <translation>pH</translation>
    </message>
    <message>
        <source>% (percent)</source>
        <translation>процент (%)</translation>
    </message>
    <message>
        <source>mV</source>
        <translation>милливольты (мВ)</translation>
    </message>
    <message>
        <source>V</source>
        <translation>вольты (В)</translation>
    </message>
    <message>
        <source>kOm</source>
        <translation>кОм</translation>
    </message>
    <message>
        <source>MOm</source>
        <translation>МОм</translation>
    </message>
    <message>
        <source>Om</source>
        <translation>Ом </translation>
    </message>
    <message>
        <source>microsiemens</source>
        <translation>микросименс (мкСм)</translation>
    </message>
    <message>
        <source>milli siemens per centimeter</source>
        <translation>миллисименс на сантиметр (мСм/см)</translation>
    </message>
    <message>
        <source>micro siemens per centimeter</source>
        <translation>микросименс на сантиметр (мкСм/см)</translation>
    </message>
    <message>
        <source>specific gravity units</source>
        <translation>единицы удельного веса</translation>
    </message>
    <message>
        <source>micrograms per liter</source>
        <translation>микрограмм на литр (мкг/л)</translation>
    </message>
    <message>
        <source>micrograms per cubic meter</source>
        <translation>микрограмм на кубический метр (мкг/м3)</translation>
    </message>
    <message>
        <source>milligrams per liter</source>
        <translation>миллиграмм на литр (мг/л)</translation>
    </message>
    <message>
        <source>grams per milliliter</source>
        <translation>грамм на миллилитр (г/мл)</translation>
    </message>
    <message>
        <source>grams per cubic centimeter</source>
        <translation>грамм на кубический сантиметр (г/см3)</translation>
    </message>
    <message>
        <source>grams per liter</source>
        <translation>грамм на литр (г/л)</translation>
    </message>
    <message>
        <source>kilograms per cubic meter</source>
        <translation>килограмм на кубический метр (кг/м3)</translation>
    </message>
    <message>
        <source>kilograms per liter</source>
        <translation>килограмм на литр (кг/л)</translation>
    </message>
    <message>
        <source>parts per million</source>
        <translation>частей на миллион (ppm) </translation>
    </message>
    <message>
        <source>parts per billion</source>
        <translation>частей на миллиард (ppb)</translation>
    </message>
    <message>
        <source>FNU</source>
        <translation>FNU</translation>
    </message>
    <message>
        <source>FTU</source>
        <translation>FTU</translation>
    </message>
    <message>
        <source>NTU</source>
        <translation>NTU</translation>
    </message>
    <message>
        <source>grams per second</source>
        <translation>грамм в секунду (г/с)</translation>
    </message>
    <message>
        <source>grams per minute</source>
        <translation>грамм в минуту (г/мин)</translation>
    </message>
    <message>
        <source>grams per hour</source>
        <translation>грамм в час (г/ч)</translation>
    </message>
    <message>
        <source>kilograms per second</source>
        <translation>килограмм в секунду (кг/с)</translation>
    </message>
    <message>
        <source>kilograms per minute</source>
        <translation>килограмм в минуту (кг/мин)</translation>
    </message>
    <message>
        <source>kilograms per hour</source>
        <translation>килограмм в час (кг/ч)</translation>
    </message>
    <message>
        <source>kilograms per day</source>
        <translation>килограмм в сутки (кг/сут)</translation>
    </message>
    <message>
        <source>liters per minute</source>
        <translation>литров в минуту (л/мин)</translation>
    </message>
    <message>
        <source>liters per second</source>
        <translation>литров в секунду (л/с)</translation>
    </message>
    <message>
        <source>liters per hour</source>
        <translation>литров в час (л/ч)</translation>
    </message>
    <message>
        <source>cubic meter per hour</source>
        <translation>кубический метр в час (м3/ч)</translation>
    </message>
    <message>
        <source>cubic meters per second</source>
        <translation>кубический метр в секунду (м3/с)</translation>
    </message>
    <message>
        <source>cubic meters per day</source>
        <translation>кубический метр в сутки (м3/сут)</translation>
    </message>
    <message>
        <source>cubic meters per minute</source>
        <translation>кубический метр в минуту (м3/мин)</translation>
    </message>
    <message>
        <source>barrels per second</source>
        <translation>баррелей в секунду (bbls/с)</translation>
    </message>
    <message>
        <source>barrels per minute</source>
        <translation>баррелей в минуту  (bbls/мин)</translation>
    </message>
    <message>
        <source>barrels per hour</source>
        <translation>баррелей в час  (bbls/ч)</translation>
    </message>
    <message>
        <source>barrels per day</source>
        <translation>баррелей в сутки  (bbls/сутки)</translation>
    </message>
    <message>
        <source>gallons</source>
        <translation>галлоны (гал)</translation>
    </message>
    <message>
        <source>liters</source>
        <translation>литры (л)</translation>
    </message>
    <message>
        <source>cubic meters</source>
        <translation>кубические метры (м3)</translation>
    </message>
    <message>
        <source>cubic inches</source>
        <translation>кубические дюймы (дюйм3)</translation>
    </message>
    <message>
        <source>barrels</source>
        <translation>баррель (bbls)</translation>
    </message>
    <message>
        <source>meters</source>
        <translation>метры(м)</translation>
    </message>
    <message>
        <source>inches</source>
        <translation>дюймы (in)</translation>
    </message>
    <message>
        <source>centimeters</source>
        <translation>сантиметры (см)</translation>
    </message>
    <message>
        <source>millimeters</source>
        <translation>миллиметры (мм)</translation>
    </message>
    <message>
        <source>grams</source>
        <translation>граммы (г)</translation>
    </message>
    <message>
        <source>kilograms</source>
        <translation>килограммы (кг)</translation>
    </message>
    <message>
        <source>metric tons</source>
        <translation>метрические тонны (т)</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>минуты</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>секунды</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>часы</translation>
    </message>
    <message>
        <source>days</source>
        <translation>дни</translation>
    </message>
    <message>
        <source>Linear</source>
        <translation>Линейная</translation>
    </message>
    <message>
        <source>Square Root</source>
        <translation>Квадратный корень</translation>
    </message>
    <message>
        <source>Square Root Third Power</source>
        <translation>Квадратный корень третьей степени</translation>
    </message>
    <message>
        <source>Square Root Fifth Power</source>
        <translation>Квадратный корень пятой степени</translation>
    </message>
    <message>
        <source>Special Curve</source>
        <translation>Специальная кривая</translation>
    </message>
    <message>
        <source>Square</source>
        <translation>Квадрат</translation>
    </message>
    <message>
        <source>Discrete (Switch)</source>
        <translation>Дискретная (переключатель)</translation>
    </message>
    <message>
        <source>Variable %1</source>
        <translation>Переменная %1</translation>
    </message>
    <message>
        <source>Variable</source>
        <translation>Переменная</translation>
    </message>
    <message>
        <source>Class</source>
        <translation>Класс</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Ед.изм</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Статус</translation>
    </message>
    <message>
        <source>Device requires maintenance.</source>
        <translation>Прибору необходимо обслуживание.</translation>
    </message>
    <message>
        <source>Device variable is in an Alarm state.</source>
        <translation>Тревожное состояние переменной прибора.  </translation>
    </message>
    <message>
        <source>Read device variable information</source>
        <translation>Чтение информации о переменной устройства</translation>
    </message>
    <message>
        <source>write protection is enabled</source>
        <translation>В приборе включена защита от записи</translation>
    </message>
    <message>
        <source>4mA adjustment</source>
        <translation>Регулировка 4 мА</translation>
    </message>
    <message>
        <source>20mA adjustment</source>
        <translation>Регулировка 20 мА</translation>
    </message>
    <message>
        <source>Have you set fixed loop current value at 4 mA ?</source>
        <translation>Вы зафиксировали ток петли на 4 мА ?</translation>
    </message>
    <message>
        <source>Have you set fixed loop current value at 20 mA ?</source>
        <translation>Вы зафиксировали ток петли на 20 мА ?</translation>
    </message>
    <message>
        <source>Do you really want to set the measured current value=%1 as 4 mA ?</source>
        <translation>Вы действительно хотите установить измеренное значение тока =%1 как 4 мА ?</translation>
    </message>
    <message>
        <source>Do you really want to set the measured current value =%1 as 20 mA ?</source>
        <translation>Вы действительно хотите установить измеренное значение тока =%1 как 20 мА ?</translation>
    </message>
    <message>
        <source>Zero adjustment</source>
        <translation>Корректировка нуля</translation>
    </message>
    <message>
        <source>Do you want to set current
Primary Variable value=%1 %2
as Zero Value ?</source>
        <translation>Вы действительно хотите установить
текущее значение первичной переменной (=%1 %2)
как &quot;ноль&quot;?</translation>
    </message>
    <message>
        <source>Adjusting zero</source>
        <translation>Корректировка нуля</translation>
    </message>
</context>
<context>
    <name>Device</name>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>%1 (cmd=%2)...</source>
        <translation>%1 (cmd=%2)...</translation>
    </message>
    <message>
        <source>?</source>
        <translation>?</translation>
    </message>
    <message>
        <source>Additional status info:</source>
        <translation>Дополнительная информация о состоянии:</translation>
    </message>
    <message>
        <source>Analytical</source>
        <translation>Аналитическая</translation>
    </message>
    <message>
        <source>Angle</source>
        <translation>Угол</translation>
    </message>
    <message>
        <source>Angular Velocity</source>
        <translation>Угловая скорость</translation>
    </message>
    <message>
        <source>Area</source>
        <translation>Площадь</translation>
    </message>
    <message>
        <source>Bad</source>
        <translation>Плохое</translation>
    </message>
    <message>
        <source>Capacitance</source>
        <translation>Ёмкость</translation>
    </message>
    <message>
        <source>Checked successfully - %1 (%2 %3 exts:%4)!</source>
        <translation>Успешно проверено - %1 (%2 %3 exts:%4)!</translation>
    </message>
    <message>
        <source>Checked successfully - %1!</source>
        <translation>Успешно проверено - %1!</translation>
    </message>
    <message>
        <source>Concentration</source>
        <translation>Концентрация</translation>
    </message>
    <message>
        <source>Conductance</source>
        <translation>Проводимость</translation>
    </message>
    <message>
        <source>Conductivity</source>
        <translation>Электропроводность</translation>
    </message>
    <message>
        <source>Constant</source>
        <translation>Постоянное</translation>
    </message>
    <message>
        <source>Coriolis Flow</source>
        <translation>Кориолисов расход</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>Ток</translation>
    </message>
    <message>
        <source>Device ADC error code: %1</source>
        <translation>Код ошибки АЦП прибора: %1</translation>
    </message>
    <message>
        <source>Device command version is 5. Command #%1 not supported</source>
        <translation>Версия команд прибора 5. Команда №%1 не поддерживается</translation>
    </message>
    <message>
        <source>Device configuration is restored (from the secondary page).</source>
        <translation>Конфигурация прибора восстановлена (с резервной страницы).</translation>
    </message>
    <message>
        <source>Device requires maintenance.</source>
        <translation>Прибор требует обслуживания.</translation>
    </message>
    <message>
        <source>Device specific status: </source>
        <translation>Специфическое состояние прибора: </translation>
    </message>
    <message>
        <source>Device status: [%1]</source>
        <translation>Состояние прибора: [%1]</translation>
    </message>
    <message>
        <source>Device variable is in an Alarm state.</source>
        <translation>Переменная прибора в состоянии аварии.</translation>
    </message>
    <message>
        <source>Emf</source>
        <translation>ЭДС</translation>
    </message>
    <message>
        <source>Energy (Work)</source>
        <translation>Энергия (работа)</translation>
    </message>
    <message>
        <source>Error (processing time: %1ms)</source>
        <translation>Ошибка (время обработки: %1 мс)</translation>
    </message>
    <message>
        <source>Error of writing configuration to EEPROM.</source>
        <translation>Ошибка записи конфигурации в EEPROM.</translation>
    </message>
    <message>
        <source>Error of writing the device HART_UID to the EEPROM</source>
        <translation>Ошибка записи HART_UID прибора в EEPROM</translation>
    </message>
    <message>
        <source>Factory device number is restored (from the sub-page).</source>
        <translation>Заводской номер прибора восстановлен (с резервной страницы).</translation>
    </message>
    <message>
        <source>Force</source>
        <translation>Сила</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>Частота</translation>
    </message>
    <message>
        <source>Get device ID by cmd %1 error:</source>
        <translation>Ошибка получения идентификатора прибора командой %1:</translation>
    </message>
    <message>
        <source>Good</source>
        <translation>Хорошее</translation>
    </message>
    <message>
        <source>High Limited</source>
        <translation>Ограничено сверху</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Высокий</translation>
    </message>
    <message>
        <source>Hold Last Output Value</source>
        <translation>Удержание последнего значения</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Длина</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Уровень</translation>
    </message>
    <message>
        <source>Low Limited</source>
        <translation>Ограничено снизу</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Низкий</translation>
    </message>
    <message>
        <source>MOm</source>
        <translation>МОм</translation>
    </message>
    <message>
        <source>MPa</source>
        <translation>МПа</translation>
    </message>
    <message>
        <source>Mag Flow</source>
        <translation>Электромагнитный расход</translation>
    </message>
    <message>
        <source>Manual/Fixed</source>
        <translation>Ручное/фиксированное</translation>
    </message>
    <message>
        <source>Manufacturer Specific</source>
        <translation>Определено изготовителем</translation>
    </message>
    <message>
        <source>Mass Flow</source>
        <translation>Массовый расход</translation>
    </message>
    <message>
        <source>Mass Per Volume</source>
        <translation>Плотность</translation>
    </message>
    <message>
        <source>Mass</source>
        <translation>Масса</translation>
    </message>
    <message>
        <source>Non-Volatile Memory Defect.</source>
        <translation>Неисправность энергонезависимой памяти.</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Not Classified</source>
        <translation>Не классифицировано</translation>
    </message>
    <message>
        <source>Not Limited</source>
        <translation>Не ограничено</translation>
    </message>
    <message>
        <source>Not Used</source>
        <translation>Не используется</translation>
    </message>
    <message>
        <source>Not used</source>
        <translation>Не используется</translation>
    </message>
    <message>
        <source>Om</source>
        <translation>Ом</translation>
    </message>
    <message>
        <source>PV as lower range value</source>
        <translation>PV как нижний предел диапазона</translation>
    </message>
    <message>
        <source>PV as upper range value</source>
        <translation>PV как верхний предел диапазона</translation>
    </message>
    <message>
        <source>PV sensor info (number &amp; range)</source>
        <translation>информации о датчике PV (номер и диапазон)</translation>
    </message>
    <message>
        <source>PV transfer function</source>
        <translation>функции преобразования PV</translation>
    </message>
    <message>
        <source>PV unit code</source>
        <translation>кода единиц измерения PV</translation>
    </message>
    <message>
        <source>PV</source>
        <translation>PV</translation>
    </message>
    <message>
        <source>Pa</source>
        <translation>Па</translation>
    </message>
    <message>
        <source>Poor Accuracy</source>
        <translation>Низкая точность</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Мощность</translation>
    </message>
    <message>
        <source>Pressure</source>
        <translation>Давление</translation>
    </message>
    <message>
        <source>Reserved</source>
        <translation>Зарезервировано</translation>
    </message>
    <message>
        <source>Resistance</source>
        <translation>Сопротивление</translation>
    </message>
    <message>
        <source>Simple PID Control</source>
        <translation>Простой ПИД-регулятор</translation>
    </message>
    <message>
        <source>Special</source>
        <translation>Особый</translation>
    </message>
    <message>
        <source>Success (processing time: %1ms)</source>
        <translation>Успешно (время обработки: %1 мс)</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Температура</translation>
    </message>
    <message>
        <source>The ADC is overloaded. Flags: 0x%1</source>
        <translation>АЦП перегружен. Флаги: 0x%1</translation>
    </message>
    <message>
        <source>The date is missing or invalid: command %1 is not sent.</source>
        <translation>Дата не задана или неверна: команда %1 не отправлена.</translation>
    </message>
    <message>
        <source>The request of command %1 was not sent.</source>
        <translation>Запрос команды %1 не был отправлен.</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Totalizer</source>
        <translation>Сумматор</translation>
    </message>
    <message>
        <source>Try to check %1 at address %2 via %3 ...</source>
        <translation>Проверка %1 по адресу %2 через %3 ...</translation>
    </message>
    <message>
        <source>Try to check %1 by long tag &apos;%2&apos; via %3 ...</source>
        <translation>Проверка %1 по длинному тегу &apos;%2&apos; через %3 ...</translation>
    </message>
    <message>
        <source>Try to check %1 by tag &apos;%2&apos; via %3 ...</source>
        <translation>Проверка %1 по тегу &apos;%2&apos; через %3 ...</translation>
    </message>
    <message>
        <source>Try to check %1 via %3 ...</source>
        <translation>Проверка %1 через %3 ...</translation>
    </message>
    <message>
        <source>Turbidity</source>
        <translation>Мутность</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Неизвестно</translation>
    </message>
    <message>
        <source>V</source>
        <translation>В</translation>
    </message>
    <message>
        <source>Valve / Actuator</source>
        <translation>Клапан / привод</translation>
    </message>
    <message>
        <source>Valve Actuator</source>
        <translation>Привод клапана</translation>
    </message>
    <message>
        <source>Velocity</source>
        <translation>Скорость</translation>
    </message>
    <message>
        <source>Viscosity</source>
        <translation>Вязкость</translation>
    </message>
    <message>
        <source>Volatile Memory Defect.</source>
        <translation>Неисправность оперативной памяти.</translation>
    </message>
    <message>
        <source>Voltage Conditions Out of Range.</source>
        <translation>Напряжение питания вне допустимых пределов.</translation>
    </message>
    <message>
        <source>Volume Per Mass</source>
        <translation>Удельный объём</translation>
    </message>
    <message>
        <source>Volume Per Volume</source>
        <translation>Объёмная доля</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Объём</translation>
    </message>
    <message>
        <source>Volumetric Flow</source>
        <translation>Объёмный расход</translation>
    </message>
    <message>
        <source>Vortex Flow</source>
        <translation>Вихревой расход</translation>
    </message>
    <message>
        <source>adjust current 20 mA</source>
        <translation>калибровки тока 20 мА</translation>
    </message>
    <message>
        <source>adjust current 4 mA</source>
        <translation>калибровки тока 4 мА</translation>
    </message>
    <message>
        <source>adjust zero</source>
        <translation>установки нуля</translation>
    </message>
    <message>
        <source>bar</source>
        <translation>бар</translation>
    </message>
    <message>
        <source>bbls</source>
        <translation>барр.</translation>
    </message>
    <message>
        <source>bbls/day</source>
        <translation>барр./сут</translation>
    </message>
    <message>
        <source>bbls/h</source>
        <translation>барр./ч</translation>
    </message>
    <message>
        <source>bbls/min</source>
        <translation>барр./мин</translation>
    </message>
    <message>
        <source>bbls/s</source>
        <translation>барр./с</translation>
    </message>
    <message>
        <source>changed</source>
        <translation>изменено</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>см</translation>
    </message>
    <message>
        <source>damping value</source>
        <translation>значения демпфирования</translation>
    </message>
    <message>
        <source>days</source>
        <translation>сут</translation>
    </message>
    <message>
        <source>device identifier</source>
        <translation>идентификатора прибора</translation>
    </message>
    <message>
        <source>device status info</source>
        <translation>информации о состоянии прибора</translation>
    </message>
    <message>
        <source>device variable units</source>
        <translation>единиц измерения переменной прибора</translation>
    </message>
    <message>
        <source>device variables &amp; output current</source>
        <translation>переменных прибора и выходного тока</translation>
    </message>
    <message>
        <source>dynamic variable assignments</source>
        <translation>назначения динамических переменных</translation>
    </message>
    <message>
        <source>dynamic variable classifications</source>
        <translation>классификации динамических переменных</translation>
    </message>
    <message>
        <source>error %1 %2 %3 - %4</source>
        <translation>ошибка %1 %2 %3 - %4</translation>
    </message>
    <message>
        <source>error %1 executing cmd=%2 - %3</source>
        <translation>ошибка %1 выполнения cmd=%2 - %3</translation>
    </message>
    <message>
        <source>error %1 reading &apos;%2&apos; - %3</source>
        <translation>ошибка %1 чтения &apos;%2&apos; - %3</translation>
    </message>
    <message>
        <source>error executing cmd=%1 - %2</source>
        <translation>ошибка выполнения cmd=%1 - %2</translation>
    </message>
    <message>
        <source>executing</source>
        <translation>выполнение</translation>
    </message>
    <message>
        <source>final assembly number</source>
        <translation>заводского номера сборки</translation>
    </message>
    <message>
        <source>find device</source>
        <translation>поиска прибора</translation>
    </message>
    <message>
        <source>from device</source>
        <translation>из прибора</translation>
    </message>
    <message>
        <source>from file</source>
        <translation>из файла</translation>
    </message>
    <message>
        <source>g</source>
        <translation>г</translation>
    </message>
    <message>
        <source>g/cm3</source>
        <translation>г/см3</translation>
    </message>
    <message>
        <source>g/h</source>
        <translation>г/ч</translation>
    </message>
    <message>
        <source>g/l</source>
        <translation>г/л</translation>
    </message>
    <message>
        <source>g/min</source>
        <translation>г/мин</translation>
    </message>
    <message>
        <source>g/ml</source>
        <translation>г/мл</translation>
    </message>
    <message>
        <source>g/s</source>
        <translation>г/с</translation>
    </message>
    <message>
        <source>gallons</source>
        <translation>галлоны</translation>
    </message>
    <message>
        <source>get device identifier by long tag</source>
        <translation>получение идентификатора прибора по длинному тегу</translation>
    </message>
    <message>
        <source>get device identifier by tag</source>
        <translation>получение идентификатора прибора по тегу</translation>
    </message>
    <message>
        <source>get device variable information</source>
        <translation>получение информации о переменной прибора</translation>
    </message>
    <message>
        <source>get device variables with status</source>
        <translation>получение переменных прибора с состоянием</translation>
    </message>
    <message>
        <source>get device variables</source>
        <translation>получение переменных прибора</translation>
    </message>
    <message>
        <source>get</source>
        <translation>получение</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>ч</translation>
    </message>
    <message>
        <source>in3</source>
        <translation>дюйм3</translation>
    </message>
    <message>
        <source>inchHg</source>
        <translation>дюйм рт. ст.</translation>
    </message>
    <message>
        <source>inchWS</source>
        <translation>дюйм вод. ст.</translation>
    </message>
    <message>
        <source>inches</source>
        <translation>дюймы</translation>
    </message>
    <message>
        <source>kOm</source>
        <translation>кОм</translation>
    </message>
    <message>
        <source>kPa</source>
        <translation>кПа</translation>
    </message>
    <message>
        <source>kg</source>
        <translation>кг</translation>
    </message>
    <message>
        <source>kg/h</source>
        <translation>кг/ч</translation>
    </message>
    <message>
        <source>kg/l</source>
        <translation>кг/л</translation>
    </message>
    <message>
        <source>kg/m3</source>
        <translation>кг/м3</translation>
    </message>
    <message>
        <source>kg/min</source>
        <translation>кг/мин</translation>
    </message>
    <message>
        <source>kg/s</source>
        <translation>кг/с</translation>
    </message>
    <message>
        <source>kgf/sm2</source>
        <translation>кгс/см2</translation>
    </message>
    <message>
        <source>l</source>
        <translation>л</translation>
    </message>
    <message>
        <source>l/h</source>
        <translation>л/ч</translation>
    </message>
    <message>
        <source>l/min</source>
        <translation>л/мин</translation>
    </message>
    <message>
        <source>l/s</source>
        <translation>л/с</translation>
    </message>
    <message>
        <source>lb/inch2</source>
        <translation>фунт/дюйм2</translation>
    </message>
    <message>
        <source>long tag</source>
        <translation>длинного тега</translation>
    </message>
    <message>
        <source>m</source>
        <translation>м</translation>
    </message>
    <message>
        <source>m3</source>
        <translation>м3</translation>
    </message>
    <message>
        <source>m3/day</source>
        <translation>м3/сут</translation>
    </message>
    <message>
        <source>m3/h</source>
        <translation>м3/ч</translation>
    </message>
    <message>
        <source>m3/min</source>
        <translation>м3/мин</translation>
    </message>
    <message>
        <source>m3/s</source>
        <translation>м3/с</translation>
    </message>
    <message>
        <source>mA</source>
        <translation>мА</translation>
    </message>
    <message>
        <source>mS/cm</source>
        <translation>мСм/см</translation>
    </message>
    <message>
        <source>mV</source>
        <translation>мВ</translation>
    </message>
    <message>
        <source>mbar</source>
        <translation>мбар</translation>
    </message>
    <message>
        <source>mcS</source>
        <translation>мкСм</translation>
    </message>
    <message>
        <source>mcS/cm</source>
        <translation>мкСм/см</translation>
    </message>
    <message>
        <source>mcg/l</source>
        <translation>мкг/л</translation>
    </message>
    <message>
        <source>mcg/m3</source>
        <translation>мкг/м3</translation>
    </message>
    <message>
        <source>message</source>
        <translation>сообщения</translation>
    </message>
    <message>
        <source>mg/l</source>
        <translation>мг/л</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>мин</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>мм</translation>
    </message>
    <message>
        <source>mmHg</source>
        <translation>мм рт. ст.</translation>
    </message>
    <message>
        <source>mmWS</source>
        <translation>мм вод. ст.</translation>
    </message>
    <message>
        <source>output current</source>
        <translation>выходного тока</translation>
    </message>
    <message>
        <source>output info (range &amp; damping time)</source>
        <translation>параметров выхода (диапазон и время демпфирования)</translation>
    </message>
    <message>
        <source>pH</source>
        <translation>pH</translation>
    </message>
    <message>
        <source>periodically requested</source>
        <translation>периодический опрос</translation>
    </message>
    <message>
        <source>polling address</source>
        <translation>адреса опроса</translation>
    </message>
    <message>
        <source>ppb</source>
        <translation>ppb</translation>
    </message>
    <message>
        <source>ppm</source>
        <translation>ppm</translation>
    </message>
    <message>
        <source>range (min / max)</source>
        <translation>диапазона (мин / макс)</translation>
    </message>
    <message>
        <source>reading %1 (cmd=%2)...</source>
        <translation>чтение %1 (cmd=%2)...</translation>
    </message>
    <message>
        <source>reset additional status flag </source>
        <translation>сброс флага дополнительного состояния </translation>
    </message>
    <message>
        <source>reset config changed flag </source>
        <translation>сброс флага изменения конфигурации </translation>
    </message>
    <message>
        <source>reset device</source>
        <translation>сброс прибора</translation>
    </message>
    <message>
        <source>reset</source>
        <translation>сброс</translation>
    </message>
    <message>
        <source>response preambles count</source>
        <translation>числа преамбул ответа</translation>
    </message>
    <message>
        <source>saved in device</source>
        <translation>записано в прибор</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>с</translation>
    </message>
    <message>
        <source>sensor number</source>
        <translation>номера датчика</translation>
    </message>
    <message>
        <source>set fixed current</source>
        <translation>установки фиксированного тока</translation>
    </message>
    <message>
        <source>set write protection by HART protocol</source>
        <translation>установки защиты от записи по протоколу HART</translation>
    </message>
    <message>
        <source>start device self test</source>
        <translation>запуск самотестирования прибора</translation>
    </message>
    <message>
        <source>start</source>
        <translation>запуск</translation>
    </message>
    <message>
        <source>tag, descriptor, data</source>
        <translation>тега, дескриптора, даты</translation>
    </message>
    <message>
        <source>tons</source>
        <translation>т</translation>
    </message>
    <message>
        <source>writing %1</source>
        <translation>запись %1</translation>
    </message>
    <message>
        <source>writing</source>
        <translation>запись</translation>
    </message>
    <message>
        <source>The program is ending: the request was not sent.</source>
        <translation>Программа завершается: запрос не отправлен.</translation>
    </message>
    <message>
        <source>%1 has no polling address: choose one from 0 to %2 before the check.</source>
        <translation>У прибора %1 нет адреса опроса: перед проверкой задайте адрес от 0 до %2.</translation>
    </message>
    <message>
        <source>Check that the HART modem is connected to the computer and its cable to the device.</source>
        <translation>Проверьте, что HART-модем подключён к компьютеру, а его кабель — к прибору.</translation>
    </message>
    <message>
        <source>No device with tag &apos;%1&apos; answered on port %2 (%3).</source>
        <translation>Ни один прибор с тегом &apos;%1&apos; не ответил на порту %2 (%3).</translation>
    </message>
    <message>
        <source>No device with long tag &apos;%1&apos; answered on port %2 (%3).</source>
        <translation>Ни один прибор с длинным тегом &apos;%1&apos; не ответил на порту %2 (%3).</translation>
    </message>
    <message>
        <source>No device answered at polling address %1 on port %2 (%3).</source>
        <translation>Ни один прибор не ответил по адресу опроса %1 на порту %2 (%3).</translation>
    </message>
    <message>
        <source>No device answered command 73 on port %1 (%2).</source>
        <translation>Ни один прибор не ответил на команду 73 на порту %1 (%2).</translation>
    </message>
    <message>
        <source>No instrument on the line is armed for &quot;find device&quot;: an instrument answers command 73 only while it is armed, for example after two buttons were pressed on it.</source>
        <translation>Ни один прибор на линии не переведён в режим «поиск прибора»: на команду 73 прибор отвечает, только находясь в этом режиме, например после нажатия двух кнопок на нём.</translation>
    </message>
    <message>
        <source>Another instrument answered command 73: long address %1.</source>
        <translation>На команду 73 ответил другой прибор: длинный адрес %1.</translation>
    </message>
    <message>
        <source>Another instrument answered command 73: long address %1, tag &apos;%2&apos;.</source>
        <translation>На команду 73 ответил другой прибор: длинный адрес %1, тег &apos;%2&apos;.</translation>
    </message>
    <message>
        <source>The device keeps its own identity (long address %1); only the search by command 73 (Find...) takes the identity of the instrument that answers.</source>
        <translation>Прибор сохраняет свою идентификацию (длинный адрес %1); данные ответившего прибора принимает только поиск командой 73 (кнопка «Найти...»).</translation>
    </message>
    <message>
        <source>&quot;parameters&quot; is not an object: the device has no stored values</source>
        <translation>&quot;parameters&quot; не является объектом: сохранённые значения прибора пропущены</translation>
    </message>
    <message>
        <source>&quot;measure_info&quot; is not an object: the measurement settings are the defaults</source>
        <translation>&quot;measure_info&quot; не является объектом: настройки измерений взяты по умолчанию</translation>
    </message>
    <message>
        <source>&quot;polling_address&quot; %1 is not an integer from 0 to %2: the device has no polling address</source>
        <translation>&quot;polling_address&quot; %1 не является целым числом от 0 до %2: у прибора нет адреса опроса</translation>
    </message>
    <message>
        <source>device %1: %2</source>
        <translation>прибор %1: %2</translation>
    </message>
    <message>
        <source>kg/day</source>
        <translation>кг/сут</translation>
    </message>
    <message>
        <source>SGU</source>
        <translation>ед. уд. веса</translation>
    </message>
    <message>
        <source>The answer of command %1 is too short: %2 bytes.</source>
        <translation>Ответ на команду %1 слишком короткий (байт: %2).</translation>
    </message>
    <message>
        <source>the answer to command %1 was received but not decoded</source>
        <translation>ответ на команду %1 получен, но не расшифрован</translation>
    </message>
    <message numerus="yes">
        <source>%1… (%n characters)</source>
        <translation>
            <numerusform>%1… (%n символ)</numerusform>
            <numerusform>%1… (%n символа)</numerusform>
            <numerusform>%1… (%n символов)</numerusform>
        </translation>
    </message>
    <message>
        <source>Polling address</source>
        <translation>Адрес опроса</translation>
    </message>
    <message>
        <source>Loop current mode</source>
        <translation>Режим токовой петли</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Сообщение</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Тег</translation>
    </message>
    <message>
        <source>Descriptor</source>
        <translation>Дескриптор</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Дата</translation>
    </message>
    <message>
        <source>Final assembly number</source>
        <translation>Заводской номер сборки</translation>
    </message>
    <message>
        <source>Long tag</source>
        <translation>Длинный тег</translation>
    </message>
    <message>
        <source>Damping time</source>
        <translation>Время демпфирования</translation>
    </message>
    <message>
        <source>Range unit</source>
        <translation>Единица измерения диапазона</translation>
    </message>
    <message>
        <source>Upper range value</source>
        <translation>Верхний предел диапазона</translation>
    </message>
    <message>
        <source>Lower range value</source>
        <translation>Нижний предел диапазона</translation>
    </message>
    <message>
        <source>Fixed current</source>
        <translation>Фиксированный ток</translation>
    </message>
    <message>
        <source>PV unit</source>
        <translation>Единица измерения PV</translation>
    </message>
    <message>
        <source>Current measured at 4 mA</source>
        <translation>Измеренный ток в точке 4 мА</translation>
    </message>
    <message>
        <source>Current measured at 20 mA</source>
        <translation>Измеренный ток в точке 20 мА</translation>
    </message>
    <message>
        <source>Transfer function</source>
        <translation>Функция преобразования</translation>
    </message>
    <message>
        <source>Sensor number</source>
        <translation>Номер сенсора</translation>
    </message>
    <message>
        <source>Device variable as PV</source>
        <translation>Переменная прибора для PV</translation>
    </message>
    <message>
        <source>Device variable as SV</source>
        <translation>Переменная прибора для SV</translation>
    </message>
    <message>
        <source>Device variable as TV</source>
        <translation>Переменная прибора для TV</translation>
    </message>
    <message>
        <source>Device variable as QV</source>
        <translation>Переменная прибора для QV</translation>
    </message>
    <message>
        <source>Device variable</source>
        <translation>Переменная прибора</translation>
    </message>
    <message>
        <source>Device variable unit</source>
        <translation>Единица измерения переменной прибора</translation>
    </message>
    <message>
        <source>Preambles in response</source>
        <translation>Преамбул в ответе</translation>
    </message>
    <message>
        <source>Write protection</source>
        <translation>Защита от записи</translation>
    </message>
    <message>
        <source>Sensor unit</source>
        <translation>Единица измерения сенсора</translation>
    </message>
    <message>
        <source>Upper sensor limit</source>
        <translation>Верхний предел сенсора</translation>
    </message>
    <message>
        <source>Lower sensor limit</source>
        <translation>Нижний предел сенсора</translation>
    </message>
    <message>
        <source>Minimum span</source>
        <translation>Минимальный диапазон</translation>
    </message>
    <message>
        <source>Access code</source>
        <translation>Код доступа</translation>
    </message>
    <message>
        <source>Manufacturer settings</source>
        <translation>Заводские настройки</translation>
    </message>
    <message>
        <source>Decimal point position</source>
        <translation>Положение десятичной точки</translation>
    </message>
    <message>
        <source>Number of averaged measurements</source>
        <translation>Число усредняемых измерений</translation>
    </message>
    <message>
        <source>Lower indication limit</source>
        <translation>Нижний предел индикации</translation>
    </message>
    <message>
        <source>Upper indication limit</source>
        <translation>Верхний предел индикации</translation>
    </message>
    <message>
        <source>Input signal type</source>
        <translation>Тип входного сигнала</translation>
    </message>
    <message>
        <source>Sensor type</source>
        <translation>Тип сенсора</translation>
    </message>
    <message>
        <source>Connection diagram</source>
        <translation>Схема подключения</translation>
    </message>
    <message>
        <source>Sensor resistance at 0 °C</source>
        <translation>Сопротивление ТС при 0 °С</translation>
    </message>
    <message>
        <source>Resistance of the connecting wires</source>
        <translation>Сопротивление соединительных проводов</translation>
    </message>
    <message>
        <source>Cold junction compensation</source>
        <translation>Компенсация температуры свободных концов</translation>
    </message>
    <message>
        <source>First correction point</source>
        <translation>Первая точка коррекции</translation>
    </message>
    <message>
        <source>Second correction point</source>
        <translation>Вторая точка коррекции</translation>
    </message>
    <message>
        <source>Reference voltage</source>
        <translation>Эталонное напряжение</translation>
    </message>
    <message>
        <source>Reference resistance</source>
        <translation>Эталонное сопротивление</translation>
    </message>
    <message>
        <source>Reference temperature</source>
        <translation>Эталонная температура</translation>
    </message>
    <message>
        <source>Adjusted quantity</source>
        <translation>Настраиваемая величина</translation>
    </message>
    <message>
        <source>Calibration unit</source>
        <translation>Единица измерения калибровки</translation>
    </message>
    <message>
        <source>Number of linearization points</source>
        <translation>Число точек линеаризации</translation>
    </message>
    <message>
        <source>Linearization point</source>
        <translation>Точка линеаризации</translation>
    </message>
    <message>
        <source>Linearization point value</source>
        <translation>Значение точки линеаризации</translation>
    </message>
    <message>
        <source>Temperature correction mode</source>
        <translation>Режим температурной коррекции</translation>
    </message>
    <message>
        <source>Temperature correction step</source>
        <translation>Шаг температурной коррекции</translation>
    </message>
    <message>
        <source>Temperature correction value</source>
        <translation>Значение температурной коррекции</translation>
    </message>
    <message>
        <source>Gain adjustment</source>
        <translation>Коррекция усиления</translation>
    </message>
    <message>
        <source>Input value at the lower indication limit</source>
        <translation>Входное значение для нижнего предела индикации</translation>
    </message>
    <message>
        <source>Input value at the upper indication limit</source>
        <translation>Входное значение для верхнего предела индикации</translation>
    </message>
    <message>
        <source>Isopotential point Ei</source>
        <translation>Изопотенциальная точка Ei</translation>
    </message>
    <message>
        <source>Steepness S</source>
        <translation>Крутизна S</translation>
    </message>
    <message>
        <source>Isopotential point pHi</source>
        <translation>Изопотенциальная точка pHi</translation>
    </message>
    <message>
        <source>pH averaging time of a small signal</source>
        <translation>Время усреднения малого сигнала pH</translation>
    </message>
    <message>
        <source>pH averaging time of a big signal</source>
        <translation>Время усреднения большого сигнала pH</translation>
    </message>
    <message>
        <source>pH big signal threshold</source>
        <translation>Порог большого сигнала pH</translation>
    </message>
    <message>
        <source>Electrode diagnostics</source>
        <translation>Диагностика электродов</translation>
    </message>
    <message>
        <source>Temperature measurement mode</source>
        <translation>Режим измерения температуры</translation>
    </message>
    <message>
        <source>Manually set temperature</source>
        <translation>Температура, заданная вручную</translation>
    </message>
    <message>
        <source>Temperature sensor type</source>
        <translation>Тип термосопротивления</translation>
    </message>
    <message>
        <source>Temperature sensor resistance at 0 °C</source>
        <translation>Сопротивление термосопротивления при 0 °С</translation>
    </message>
    <message>
        <source>Temperature correction</source>
        <translation>Поправка температуры</translation>
    </message>
    <message>
        <source>Temperature averaging time of a small signal</source>
        <translation>Время усреднения малого сигнала температуры</translation>
    </message>
    <message>
        <source>Temperature averaging time of a big signal</source>
        <translation>Время усреднения большого сигнала температуры</translation>
    </message>
    <message>
        <source>Temperature big signal threshold</source>
        <translation>Порог большого сигнала температуры</translation>
    </message>
    <message>
        <source>Graduation type</source>
        <translation>Тип градуировки</translation>
    </message>
    <message>
        <source>Graduation point</source>
        <translation>Точка градуировки</translation>
    </message>
    <message>
        <source>Buffer solution pH</source>
        <translation>pH буферного раствора</translation>
    </message>
    <message>
        <source>U adjustment point</source>
        <translation>Точка настройки U</translation>
    </message>
    <message>
        <source>Reference voltage U</source>
        <translation>Эталонное напряжение U</translation>
    </message>
    <message>
        <source>Reference resistance Rt</source>
        <translation>Эталонное сопротивление Rt</translation>
    </message>
    <message>
        <source>Rc adjustment point</source>
        <translation>Точка настройки Rc</translation>
    </message>
    <message>
        <source>Reference resistance Rc</source>
        <translation>Эталонное сопротивление Rc</translation>
    </message>
    <message>
        <source>Lower Ei limit</source>
        <translation>Нижний предел Ei</translation>
    </message>
    <message>
        <source>Upper Ei limit</source>
        <translation>Верхний предел Ei</translation>
    </message>
    <message>
        <source>Lower S limit</source>
        <translation>Нижний предел S</translation>
    </message>
    <message>
        <source>Upper S limit</source>
        <translation>Верхний предел S</translation>
    </message>
    <message>
        <source>The date %1 is outside the dates a device keeps (%2 to %3): command %4 is not sent.</source>
        <translation>Дата %1 вне диапазона дат, которые хранит прибор (с %2 по %3): команда %4 не отправлена.</translation>
    </message>
</context>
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
    <name>DeviceWidget</name>
    <message>
        <source>Custom</source>
        <translation>Произвольная команда</translation>
    </message>
    <message>
        <source>Measurement</source>
        <translation>Измерения</translation>
    </message>
    <message>
        <source>Metrologic</source>
        <translation>Метрология</translation>
    </message>
    <message>
        <source>Hart Log</source>
        <translation>Журнал HART</translation>
    </message>
    <message>
        <source>No value is chosen for &quot;%1&quot;: nothing has been written.</source>
        <translation>Для «%1» не выбрано значение: ничего не записано.</translation>
    </message>
    <message>
        <source>The device holds %1, outside the range of this field: %2 to %3.</source>
        <translation>В приборе записано %1 — вне диапазона этого поля: от %2 до %3.</translation>
    </message>
    <message>
        <source>The device holds %1 for &quot;%2&quot;, outside the range of the field: %3 to %4. Enter the value to send: nothing has been written.</source>
        <translation>Для «%2» в приборе записано %1 — вне диапазона поля: от %3 до %4. Введите значение для записи: ничего не записано.</translation>
    </message>
</context>
<context>
    <name>FactoryNumberDialog</name>
    <message>
        <source>Factory number</source>
        <translation>Заводской номер</translation>
    </message>
    <message>
        <source>Success!</source>
        <translation>Успешно!</translation>
    </message>
    <message>
        <source>manufacturer 0x%1, device type 0x%2, device number %3</source>
        <translation>производитель 0x%1, тип устройства 0x%2, заводской номер %3</translation>
    </message>
    <message>
        <source>The guard value of the factory identity is not set. Enter it as eight hexadecimal digits under &quot;factory_guard&quot; in the &quot;app&quot; section of the configuration file.</source>
        <translation>Не задан защитный код для записи заводского номера. Укажите его восемью шестнадцатеричными цифрами в параметре &quot;factory_guard&quot; раздела &quot;app&quot; файла конфигурации.</translation>
    </message>
    <message>
        <source>Identify the device first: a factory identity is written only to an identified device.</source>
        <translation>Сначала выполните идентификацию устройства: заводской номер записывается только в идентифицированное устройство.</translation>
    </message>
    <message>
        <source>The device&apos;s manufacturer code is 0x%1; a factory identity is written only to a device with the code 0x%2.</source>
        <translation>Код производителя устройства 0x%1; заводской номер записывается только в устройство с кодом 0x%2.</translation>
    </message>
    <message>
        <source>Manufacturer identification code</source>
        <translation>Идентификатор производителя</translation>
    </message>
    <message>
        <source>Device type code</source>
        <translation>Код типа устройства</translation>
    </message>
    <message>
        <source>Device number</source>
        <translation>Заводской номер прибора</translation>
    </message>
    <message>
        <source>%1: enter an integer from 0 to %2.</source>
        <translation>%1: введите целое число от 0 до %2.</translation>
    </message>
    <message>
        <source>Write a new factory identity to the device %1?

Now: %2
New: %3</source>
        <translation>Записать новый заводской номер в устройство %1?

Сейчас: %2
Новый: %3</translation>
    </message>
    <message>
        <source>factory code</source>
        <translation>заводского кода</translation>
    </message>
    <message>
        <source>The write failed: %1</source>
        <translation>Ошибка записи: %1</translation>
    </message>
    <message>
        <source>The device did not answer the identification after the write: %1</source>
        <translation>Устройство не ответило на идентификацию после записи: %1</translation>
    </message>
    <message>
        <source>The device reports the long address %1 instead of %2.</source>
        <translation>Устройство сообщает полный адрес %1 вместо %2.</translation>
    </message>
    <message>
        <source>The device refused the factory identity: %1</source>
        <translation>Устройство отказало в записи заводского номера: %1</translation>
    </message>
    <message>
        <source>The device answered the write with the response code %1.</source>
        <translation>Устройство ответило на запись кодом ответа %1.</translation>
    </message>
</context>
<context>
    <name>FileThread</name>
    <message>
        <source>Name is empty.</source>
        <translation>Имя не задано.</translation>
    </message>
    <message>
        <source>Date is invalid.</source>
        <translation>Неверная дата.</translation>
    </message>
    <message>
        <source>no space left on device</source>
        <translation>на диске не осталось места</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>нет прав доступа</translation>
    </message>
    <message>
        <source>read-only file system</source>
        <translation>файловая система доступна только для чтения</translation>
    </message>
    <message>
        <source>no such file or directory</source>
        <translation>нет такого файла или папки</translation>
    </message>
    <message>
        <source>input/output error</source>
        <translation>ошибка ввода-вывода</translation>
    </message>
    <message>
        <source>Can&apos;t create archive path %1: %2</source>
        <translation>Не удалось создать папку архива %1: %2</translation>
    </message>
    <message>
        <source>Can&apos;t open %1 for writing: %2</source>
        <translation>Не удалось открыть %1 для записи: %2</translation>
    </message>
    <message>
        <source>Can&apos;t write to %1: %2</source>
        <translation>Не удалось записать в %1: %2</translation>
    </message>
    <message>
        <source>The archive was closed with %1 lines not written to %2. Last error: %3</source>
        <translation>Архив закрыт, а в %2 так и не записано строк: %1. Последняя ошибка: %3</translation>
    </message>
    <message>
        <source>Can&apos;t write to %1: %2. The part of a line that was written cannot be taken back (%3): nothing more is written to this file until it can be.</source>
        <translation>Не удалось записать в %1: %2. Записанную часть строки не удаётся убрать (%3): в этот файл ничего не пишется, пока это не удастся.</translation>
    </message>
    <message>
        <source>The end of %1 still holds part of a line that cannot be taken back (%2): nothing more is written to this file until it can be.</source>
        <translation>В конце %1 осталась часть строки, которую не удаётся убрать (%2): в этот файл ничего не пишется, пока это не удастся.</translation>
    </message>
    <message>
        <source>File %1 was missing: it was started again from line %2.</source>
        <translation>Файл %1 пропал: он начат заново со строки %2.</translation>
    </message>
    <message>
        <source>%1 is not a regular file: it cannot be an archive.</source>
        <translation>%1 — не обычный файл, а особый (канал, сокет или устройство): архивом он быть не может.</translation>
    </message>
    <message>
        <source>%1 is a folder: it cannot be an archive.</source>
        <translation>%1 — папка: архивом она быть не может.</translation>
    </message>
    <message>
        <source>%1: %2 lines</source>
        <translation>%1: строк — %2</translation>
    </message>
</context>
<context>
    <name>FindDeviceDialog</name>
    <message>
        <source>Search device ...</source>
        <translation>Поиск устройства...</translation>
    </message>
    <message>
        <source>Ports</source>
        <translation>Порты</translation>
    </message>
    <message>
        <source>Address from:</source>
        <translation>Адрес с:</translation>
    </message>
    <message>
        <source>to:</source>
        <translation>по:</translation>
    </message>
    <message>
        <source>Response timeout:</source>
        <translation>Тайм-аут ответа:</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>мс</translation>
    </message>
    <message>
        <source>Refresh Port List</source>
        <translation>Обновить список портов</translation>
    </message>
    <message>
        <source>Start Find</source>
        <translation>Старт поиска</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Порт</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Адрес</translation>
    </message>
    <message>
        <source>Long Address</source>
        <translation>Полный адрес</translation>
    </message>
    <message>
        <source>Template</source>
        <translation>Шаблон</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Тег</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Дескриптор</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Дата</translation>
    </message>
    <message>
        <source>Scanning ...</source>
        <translation>Сканирование...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Search by address %1 via %2 ...</source>
        <translation>Поиск по адресу %1 через %2 ...</translation>
    </message>
    <message>
        <source>Open port...</source>
        <translation>Открытие порта...</translation>
    </message>
    <message>
        <source>Busy: a device on this port is being polled.</source>
        <translation>Занят: устройство на этом порту опрашивается.</translation>
    </message>
    <message>
        <source>No device answered on %1 at polling address %2.</source>
        <translation>Ни один прибор не ответил на %1 по адресу опроса %2.</translation>
    </message>
    <message>
        <source>No device answered on %1 at polling addresses %2 to %3.</source>
        <translation>Ни один прибор не ответил на %1 по адресам опроса с %2 по %3.</translation>
    </message>
</context>
<context>
    <name>HartCommand</name>
    <message numerus="yes">
        <source>*** Message too short to parse: %n bytes</source>
        <translation>
            <numerusform>*** Сообщение слишком короткое для разбора: %n байт</numerusform>
            <numerusform>*** Сообщение слишком короткое для разбора: %n байта</numerusform>
            <numerusform>*** Сообщение слишком короткое для разбора: %n байт</numerusform>
        </translation>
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
        <source>*** synchronization (frame) error</source>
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
        <source>*** warning code: %1 hex: %2</source>
        <translation>*** код предупреждения: %1 hex: %2</translation>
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
        <source>The reply to command %1 could not be parsed: </source>
        <translation>Не удалось разобрать ответ на команду %1: </translation>
    </message>
    <message>
        <source>Invalid command response: </source>
        <translation>Неверный ответ на команду: </translation>
    </message>
    <message>
        <source>Invalid response length of command ZERO.</source>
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
    <message>
        <source>The program is ending: the exchange was abandoned.</source>
        <translation>Программа завершается: обмен прерван.</translation>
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
    <name>LogWidget</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Lines:</source>
        <translation>Строк:</translation>
    </message>
    <message>
        <source>Search:</source>
        <translation>Поиск:</translation>
    </message>
    <message>
        <source>search up</source>
        <translation>искать вверх</translation>
    </message>
    <message>
        <source>&lt;</source>
        <translation>&lt;</translation>
    </message>
    <message>
        <source>search down</source>
        <translation>искать вниз</translation>
    </message>
    <message>
        <source>&gt;</source>
        <translation>&gt;</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>Save As...</source>
        <translation>Сохранить как...</translation>
    </message>
    <message>
        <source>Cannot open file for writing log: %1</source>
        <translation>Не удаётся открыть файл для записи журнала: %1</translation>
    </message>
    <message>
        <source>Cannot write log to file %1: %2</source>
        <translation>Не удаётся записать журнал в файл %1: %2</translation>
    </message>
    <message>
        <source>Save report</source>
        <translation>Сохранение журнала</translation>
    </message>
</context>
<context>
    <name>LoopCurrentRelease</name>
    <message>
        <source>The loop current of the device %1 is still fixed at %2 mA.</source>
        <translation>Ток петли прибора %1 по-прежнему зафиксирован на %2 мА.</translation>
    </message>
    <message>
        <source>Releasing it failed: %1</source>
        <translation>Снять фиксацию не удалось: %1</translation>
    </message>
    <message>
        <source>The loop current of the device %1 may be fixed at %2 mA.</source>
        <translation>Ток петли прибора %1, возможно, зафиксирован на %2 мА.</translation>
    </message>
    <message>
        <source>The device did not confirm it: %1</source>
        <translation>Фиксацию прибор не подтвердил: %1</translation>
    </message>
    <message>
        <source>Loop current</source>
        <translation>Ток петли</translation>
    </message>
</context>
<context>
    <name>MainDeviceWidget</name>
    <message>
        <source>Adjustment</source>
        <translation>Метрология</translation>
    </message>
    <message>
        <source>You must first read the device configuration!</source>
        <translation>Сначала необходимо прочитать конфигурацию прибора!</translation>
    </message>
    <message>
        <source>Write changes to device</source>
        <translation>Запись изменений в прибор</translation>
    </message>
    <message>
        <source>The device is write-protected!</source>
        <translation>Прибор защищён от записи!</translation>
    </message>
    <message>
        <source>You are in metrology mode and really want to record changes to the settings in the device?</source>
        <translation>Вы находитесь в режиме метрологии. Действительно записать изменения настроек в прибор?</translation>
    </message>
    <message>
        <source>Changes</source>
        <translation>Изменения</translation>
    </message>
    <message>
        <source>Do you want to save your changes of the settings in the device?</source>
        <translation>Сохранить изменения настроек в приборе?</translation>
    </message>
    <message>
        <source>Write device configuration</source>
        <translation>Запись конфигурации прибора</translation>
    </message>
    <message>
        <source>Fixed current setting</source>
        <translation>Установка фиксированного тока</translation>
    </message>
    <message>
        <source>Repeat the step to release the loop.</source>
        <translation>Повторите шаг, чтобы снять фиксацию.</translation>
    </message>
    <message>
        <source>Repeat the step, or press Finish to release the loop.</source>
        <translation>Повторите шаг или нажмите «Завершить», чтобы снять фиксацию.</translation>
    </message>
    <message>
        <source>Current adjustment 4 mA</source>
        <translation>Калибровка тока 4 мА</translation>
    </message>
    <message>
        <source>Current adjustment 20 mA</source>
        <translation>Калибровка тока 20 мА</translation>
    </message>
    <message>
        <source>Access code verification</source>
        <translation>Проверка кода доступа</translation>
    </message>
    <message>
        <source>Unknown answer code (%1).</source>
        <translation>Неизвестный код ответа (%1).</translation>
    </message>
    <message>
        <source>Manufacturer settings</source>
        <translation>Заводские настройки</translation>
    </message>
    <message>
        <source>Do you really want to restore manufacturer settings ?
All current device settings will be lost!</source>
        <translation>Действительно восстановить заводские настройки?
Все текущие настройки прибора будут потеряны!</translation>
    </message>
    <message>
        <source>Do you really want to save current device settings as manufacturer setting?
Previously saved device settings will be lost!</source>
        <translation>Действительно сохранить текущие настройки прибора как заводские?
Ранее сохранённые настройки прибора будут потеряны!</translation>
    </message>
    <message>
        <source>Manufacturer setting</source>
        <translation>Заводские настройки</translation>
    </message>
    <message>
        <source>Do you want to write current
Primary Variable value=%1 %2
as Lower Range Value ?</source>
        <translation>Записать текущее
значение главной переменной=%1 %2
как нижний предел диапазона?</translation>
    </message>
    <message>
        <source>Setting the lower range limit</source>
        <translation>Установка нижнего предела диапазона</translation>
    </message>
    <message>
        <source>Do you want to write current
Primary Variable value=%1 %2
as Upper Range Value ?</source>
        <translation>Записать текущее
значение главной переменной=%1 %2
как верхний предел диапазона?</translation>
    </message>
    <message>
        <source>Setting the high range limit</source>
        <translation>Установка верхнего предела диапазона</translation>
    </message>
    <message>
        <source>Setting the conversion range</source>
        <translation>Установка диапазона преобразования</translation>
    </message>
    <message>
        <source>Wrong security code (answer=%1).</source>
        <translation>Неверный код доступа (ответ=%1).</translation>
    </message>
    <message>
        <source>Loop current fixed at %1 mA</source>
        <translation>Ток петли зафиксирован на %1 мА</translation>
    </message>
    <message>
        <source>The device %1 did not confirm the end of its metrology procedure: the instrument was left in metrology mode.</source>
        <translation>Прибор %1 не подтвердил завершение метрологической процедуры: он остался в режиме метрологии.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Tessel</source>
        <translation>Tessel</translation>
    </message>
    <message>
        <source>Vantrel. </source>
        <translation>Vantrel. </translation>
    </message>
    <message>
        <source>%1 - [*]%2</source>
        <translation>%1 - [*]%2</translation>
    </message>
    <message>
        <source>Ports &amp; Devices</source>
        <translation>Порты и приборы</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Приборы</translation>
    </message>
    <message>
        <source>Version: %1</source>
        <translation>Версия: %1</translation>
    </message>
    <message>
        <source>ports: %1, devices: %2</source>
        <translation>портов: %1, приборов: %2</translation>
    </message>
    <message>
        <source>Configuration has been modified.
Do you want to save your changes?</source>
        <translation>Конфигурация была изменена.
Вы хотите записать изменения?</translation>
    </message>
    <message>
        <source>Are you sure you want to exit the application ?</source>
        <translation>Вы действительно хотите завершить работу приложения?</translation>
    </message>
    <message>
        <source>Do you want to save your configuration?</source>
        <translation>Вы хотите записать Вашу конфигурацию?</translation>
    </message>
    <message>
        <source>Config file write error!</source>
        <translation>Ошибка записи файла конфигурации!</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>can&apos;t remove file &apos;%1&apos;, &apos;%2&apos;</source>
        <translation>Невозможно удалить файл &apos;%1&apos;, &apos;%2&apos;</translation>
    </message>
    <message>
        <source>Backup config file</source>
        <translation>Резервирование файла конфигурации</translation>
    </message>
    <message>
        <source>can&apos;t copy file &apos;%1&apos; to &apos;%2&apos;, &apos;%3&apos;</source>
        <translation>Невозможно скопировать файл &apos;%1&apos; в &apos;%2&apos;, &apos;%3&apos;</translation>
    </message>
    <message>
        <source>backup file &apos;%1&apos; not exists!</source>
        <translation>Резервный файл &apos;%1&apos; не существует!</translation>
    </message>
    <message>
        <source>Rollback config file</source>
        <translation>Откат файла конфигурации</translation>
    </message>
    <message>
        <source>Configuration saved on %1</source>
        <translation>Конфигурация сохранена в %1</translation>
    </message>
    <message>
        <source>Configuration saved on %1 in file %2</source>
        <translation>Конфигурация сохранена %1 в файл %2</translation>
    </message>
    <message>
        <source>Open cfg..</source>
        <translation>Открытие файла конфигурации..</translation>
    </message>
    <message>
        <source>Save As..</source>
        <translation>Сохранить как..</translation>
    </message>
    <message>
        <source>Can&apos;t load the configuration from file &apos;%1&apos;:
%2</source>
        <translation>Невозможно загрузить конфигурацию из файла &apos;%1&apos;:
%2</translation>
    </message>
    <message>
        <source>the file can&apos;t be read (%1)</source>
        <translation>файл не удаётся прочитать (%1)</translation>
    </message>
    <message>
        <source>the file is not a JSON document (%1)</source>
        <translation>файл не является документом JSON (%1)</translation>
    </message>
    <message>
        <source>the file holds no ports</source>
        <translation>в файле нет ни одного порта</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Новое дерево объектов</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Сохранить как</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить объект</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Удалить объект</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки приложения</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Тестирование прибора</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>A device operation is running: what you type or click takes effect when it has finished.</source>
        <translation>Выполняется операция с прибором: нажатые клавиши и щелчки сработают, когда она завершится.</translation>
    </message>
    <message>
        <source>The window closes when the running device operation has finished.</source>
        <translation>Окно закроется, когда завершится выполняемая операция с прибором.</translation>
    </message>
    <message>
        <source>the file is not a regular file</source>
        <translation>это не обычный файл</translation>
    </message>
    <message>
        <source>The file is kept as &apos;%1&apos;.</source>
        <translation>Файл сохранён под именем &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>The file could not be kept aside; a save asks for a new file name.</source>
        <translation>Файл не удалось сохранить отдельно; при записи будет запрошено новое имя файла.</translation>
    </message>
    <message>
        <source>Parts of the configuration file &apos;%1&apos; were skipped:
%2</source>
        <translation>Часть файла конфигурации &apos;%1&apos; пропущена:
%2</translation>
    </message>
    <message>
        <source>A copy of the file is kept as &apos;%1&apos;.</source>
        <translation>Копия файла сохранена под именем &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>The file could not be copied aside; a save asks for a new file name.</source>
        <translation>Копию файла создать не удалось; при записи будет запрошено новое имя файла.</translation>
    </message>
    <message>
        <source>The file is left as it is; a save asks for a new file name.</source>
        <translation>Файл оставлен без изменений; при записи будет запрошено новое имя файла.</translation>
    </message>
    <message>
        <source>These archive lines could not be written yet:
%1

Removing the devices now loses them. Remove all the same?</source>
        <translation>Эти строки архива пока не удалось записать:
%1

Если удалить приборы сейчас, строки будут потеряны. Всё равно удалить?</translation>
    </message>
    <message>
        <source>These archive lines could not be written yet:
%1

Closing the window now loses them. Close all the same?</source>
        <translation>Эти строки архива пока не удалось записать:
%1

Если закрыть окно сейчас, строки будут потеряны. Всё равно закрыть?</translation>
    </message>
    <message>
        <source>Archive lines not written</source>
        <translation>Строки архива не записаны</translation>
    </message>
    <message>
        <source>Archive lines lost</source>
        <translation>Строки архива потеряны</translation>
    </message>
    <message>
        <source>Cannot write file %1: %2</source>
        <translation>Не удаётся записать файл %1: %2</translation>
    </message>
    <message>
        <source>The file could not be copied to &apos;%1&apos; (%2); a save asks for a new file name.</source>
        <translation>Не удалось скопировать файл в &apos;%1&apos; (%2); при записи будет запрошено новое имя файла.</translation>
    </message>
    <message>
        <source>The program is ending: it first releases any loop current it fixed. Please wait.</source>
        <translation>Программа завершается: сначала освобождается ток петли, если она его зафиксировала. Подождите.</translation>
    </message>
    <message>
        <source>The connection to the display is lost.</source>
        <translation>Связь с дисплеем потеряна.</translation>
    </message>
    <message>
        <source>Input given during or right after the operation was not taken: the window had changed or could not take it.</source>
        <translation>Ввод во время операции или сразу после неё не принят: окно изменилось или не могло его принять.</translation>
    </message>
    <message>
        <source>Input given during or right after the operation was not taken: &quot;%1&quot; had changed meanwhile.</source>
        <translation>Ввод во время операции или сразу после неё не принят: за это время изменился элемент «%1».</translation>
    </message>
    <message>
        <source>Input given during or right after the operation was not taken: &quot;%1&quot; could not take it.</source>
        <translation>Ввод во время операции или сразу после неё не принят: элемент «%1» не мог его принять.</translation>
    </message>
    <message>
        <source>Input given during or right after the operation was not taken: the focus had moved to &quot;%1&quot;.</source>
        <translation>Ввод во время операции или сразу после неё не принят: фокус ввода перешёл на «%1».</translation>
    </message>
    <message>
        <source>Escape: input given during the operation is discarded.</source>
        <translation>Escape: ввод во время операции отменён.</translation>
    </message>
</context>
<context>
    <name>PVWidget</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Reading variables</source>
        <translation>Чтение переменных</translation>
    </message>
    <message>
        <source>Reading the primary variable</source>
        <translation>Чтение главной переменной</translation>
    </message>
    <message>
        <source>Primary Variable value read error! Try again please.</source>
        <translation>Ошибка чтения значения главной переменной! Попробуйте ещё раз.</translation>
    </message>
    <message>
        <source>PV measurement error=%1! Try again please.</source>
        <translation>Ошибка измерения PV=%1! Попробуйте ещё раз.</translation>
    </message>
    <message>
        <source>current loop disabled</source>
        <translation>токовая петля отключена</translation>
    </message>
    <message>
        <source>Reset flag &lt;Config changed&gt;</source>
        <translation>Сброс флага &lt;Конфигурация изменена&gt;</translation>
    </message>
</context>
<context>
    <name>MeasureWidget</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>sec</source>
        <translation>сек</translation>
    </message>
    <message>
        <source>min</source>
        <translation>мин</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Старт</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Scroll to down</source>
        <translation>Прокручивать к последней строке</translation>
    </message>
    <message>
        <source>PV</source>
        <translation>PV</translation>
    </message>
    <message>
        <source>SV</source>
        <translation>SV</translation>
    </message>
    <message>
        <source>TV</source>
        <translation>TV</translation>
    </message>
    <message>
        <source>QV</source>
        <translation>QV</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>Ток</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Статус</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Информация</translation>
    </message>
    <message>
        <source>Archive file</source>
        <translation>Файл архива</translation>
    </message>
    <message>
        <source>Clear data...</source>
        <translation>Удаление данных...</translation>
    </message>
    <message>
        <source>Do you really want to clear ALL data?</source>
        <translation>Вы действительно хотите удалить ВСЕ данные?</translation>
    </message>
    <message>
        <source>Path for archive</source>
        <translation>Папка для архива</translation>
    </message>
    <message>
        <source>Save as...</source>
        <translation>Сохранить как...</translation>
    </message>
    <message>
        <source>Save As...</source>
        <translation>Сохранить как...</translation>
    </message>
    <message>
        <source>Cannot open file for writing: %1</source>
        <translation>Невозможно открыть файл для записи: %1</translation>
    </message>
    <message>
        <source>Save as file...</source>
        <translation>Сохранение в файл...</translation>
    </message>
    <message>
        <source>Cannot open file for writing data: %1</source>
        <translation>Невозможно открыть файл для записи данных: %1</translation>
    </message>
    <message>
        <source>Cannot write data to file %1: %2</source>
        <translation>Не удаётся записать данные в файл %1: %2</translation>
    </message>
    <message>
        <source>Save File ...</source>
        <translation>Сохранение файла ...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Save record %1...</source>
        <translation>Запись строки %1...</translation>
    </message>
    <message>
        <source>Save in file...</source>
        <translation>Сохранить в файл...</translation>
    </message>
    <message>
        <source>Cannot save the plot to file %1: %2</source>
        <translation>Не удаётся сохранить график в файл %1: %2</translation>
    </message>
    <message>
        <source>the picture could not be written</source>
        <translation>изображение не удалось записать</translation>
    </message>
    <message>
        <source>Min X value</source>
        <translation>Минимальное значение X</translation>
    </message>
    <message>
        <source>Max X value</source>
        <translation>Максимальное значение X</translation>
    </message>
    <message>
        <source>Min Y value</source>
        <translation>Минимальное значение Y</translation>
    </message>
    <message>
        <source>Max Y value</source>
        <translation>Максимальное значение Y</translation>
    </message>
    <message>
        <source>The entered value Min X (%1) is greater than Max X (%2)!</source>
        <translation>Введённое значение Мин X (%1) больше, чем Макс X (%2)!</translation>
    </message>
    <message>
        <source>The entered value Max X (%1) less than Min X (%2)!</source>
        <translation>Введённое значение Макс X (%1) меньше, чем Мин X (%2)!</translation>
    </message>
    <message>
        <source>The entered value Min Y (%1) is greater than Max Y (%2)!</source>
        <translation>Введённое значение Мин Y (%1) больше, чем Макс Y (%2)!</translation>
    </message>
    <message>
        <source>The entered value Max Y (%1) less than Min Y (%2)!</source>
        <translation>Введённое значение Макс Y (%1) меньше, чем Мин Y (%2)!</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>+</source>
        <translation>+</translation>
    </message>
    <message>
        <source>Archive file (an existing file is continued)</source>
        <translation>Файл архива (существующий файл будет дополнен)</translation>
    </message>
    <message>
        <source>The file %1 is being written by the archive of the device %2.</source>
        <translation>В файл %1 уже записывается архив прибора %2.</translation>
    </message>
</context>
<context>
    <name>PeriodThread</name>
    <message>
        <source>Command %1 failed</source>
        <translation>Ошибка выполнения команды %1</translation>
    </message>
</context>
<context>
    <name>PeriodThread33</name>
    <message>
        <source>Command %1 failed</source>
        <translation>Ошибка выполнения команды %1</translation>
    </message>
</context>
<context>
    <name>Plotter</name>
    <message>
        <source>Next zoom</source>
        <translation>Следующий масштаб</translation>
    </message>
    <message>
        <source>Previous zoom</source>
        <translation>Предыдущий масштаб</translation>
    </message>
    <message>
        <source>Curves draw mode - line/point</source>
        <translation>Режим отрисовки кривых - линии/точки</translation>
    </message>
    <message>
        <source>Move plot up</source>
        <translation>Сдвинуть график вверх</translation>
    </message>
    <message>
        <source>Move plot down</source>
        <translation>Сдвинуть график вниз</translation>
    </message>
    <message>
        <source>Move plot left</source>
        <translation>Сдвинуть график влево</translation>
    </message>
    <message>
        <source>Move plot right</source>
        <translation>Сдвинуть график вправо</translation>
    </message>
</context>
<context>
    <name>PollingHint</name>
    <message>
        <source>Writing waits while the device is polled: press Stop on the Measurement page.</source>
        <translation>Запись ждёт окончания опроса прибора: нажмите «Стоп» на вкладке «Измерения».</translation>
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
    <message>
        <source>The device has no address: it must be identified (checked) first.</source>
        <translation>У прибора нет адреса: сначала его нужно идентифицировать (проверить).</translation>
    </message>
    <message>
        <source>The user needs to be a member of the group &apos;%1&apos; that owns %2.</source>
        <translation>Пользователь должен входить в группу &apos;%1&apos;, которой принадлежит %2.</translation>
    </message>
    <message>
        <source>serial device &apos;%1&apos; not found</source>
        <translation>последовательный порт &apos;%1&apos; не найден</translation>
    </message>
    <message>
        <source>port %1: &quot;devices&quot; is not a list: its devices were skipped</source>
        <translation>порт %1: &quot;devices&quot; не является списком: его приборы пропущены</translation>
    </message>
    <message>
        <source>port %1: device record %2 is not an object</source>
        <translation>порт %1: запись прибора %2 не является объектом</translation>
    </message>
    <message>
        <source>port %1: device record %2 has no name</source>
        <translation>порт %1: у записи прибора %2 нет имени</translation>
    </message>
    <message>
        <source>The port %1 is in use by another program.</source>
        <translation>Порт %1 занят другой программой.</translation>
    </message>
    <message>
        <source>port %1: the serial device %2 is used by port %3: the port is left without a serial device; choose one on its page</source>
        <translation>порт %1: последовательный порт %2 уже занят портом %3; порт остался без последовательного порта — выберите его на странице порта</translation>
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
    <message>
        <source>The line is busy: bytes keep coming after a failed exchange. The request was not sent.</source>
        <translation>Линия занята: после неудачного обмена по ней всё ещё идут данные. Запрос не отправлен.</translation>
    </message>
    <message>
        <source>the device does not exist</source>
        <translation>устройство не найдено</translation>
    </message>
    <message>
        <source>no access to the device, or another program holds it</source>
        <translation>нет доступа к устройству или его заняла другая программа</translation>
    </message>
    <message>
        <source>the device is already open</source>
        <translation>устройство уже открыто</translation>
    </message>
    <message>
        <source>the device is no longer available</source>
        <translation>устройство больше недоступно</translation>
    </message>
    <message>
        <source>the device does not take the line settings</source>
        <translation>устройство не принимает параметры линии</translation>
    </message>
    <message>
        <source>the system refused to open the device</source>
        <translation>система не дала открыть устройство</translation>
    </message>
</context>
<context>
    <name>Quell7Device</name>
    <message>
        <source>device configuration (part 1)</source>
        <translation>конфигурации устройства (часть 1)</translation>
    </message>
    <message>
        <source>device configuration (part 2)</source>
        <translation>конфигурации устройства (часть 2)</translation>
    </message>
    <message>
        <source>indication range</source>
        <translation>диапазона индикации</translation>
    </message>
    <message>
        <source>current graduation values</source>
        <translation>сохраненных точек градуировки</translation>
    </message>
    <message>
        <source>Ei and S ranges</source>
        <translation>диапазона Ei и S</translation>
    </message>
    <message>
        <source>adjustment parameters</source>
        <translation>калибровочных значений</translation>
    </message>
    <message>
        <source>electrode parameters</source>
        <translation>параметров электрода</translation>
    </message>
    <message>
        <source>PV filter parameters</source>
        <translation>параметров фильтра PV</translation>
    </message>
    <message>
        <source>electrode diagnostic on/off</source>
        <translation>режима диагностики электрода</translation>
    </message>
    <message>
        <source>temperature measurement mode</source>
        <translation>режима измерения температуры</translation>
    </message>
    <message>
        <source>temperature sensor parameters</source>
        <translation>параметров датчика температуры</translation>
    </message>
    <message>
        <source>temperature filter parameters</source>
        <translation>параметров фильтра температуры</translation>
    </message>
    <message>
        <source>graduation point</source>
        <translation>точек градуировки </translation>
    </message>
    <message>
        <source>check access code</source>
        <translation>кода доступа</translation>
    </message>
    <message>
        <source>adjust U</source>
        <translation>значения калибровки входа по напряжению</translation>
    </message>
    <message>
        <source>adjust Rt</source>
        <translation>значения калибровки входа Т по сопротивлению</translation>
    </message>
    <message>
        <source>adjust Rc</source>
        <translation>значения калибровки входа по сопротивлению</translation>
    </message>
    <message>
        <source>manufacturer settings</source>
        <translation>заводских настроек</translation>
    </message>
    <message>
        <source>Temperature sensor short circuit.</source>
        <translation>Замыкание датчика температуры.</translation>
    </message>
    <message>
        <source>Temperature sensor not connected. </source>
        <translation>Обрыв датчика температуры.</translation>
    </message>
    <message>
        <source>Ei is out of range.</source>
        <translation>Ei выходит за пределы допустимых значений.</translation>
    </message>
    <message>
        <source>S is out of range. </source>
        <translation>S выходит за пределы допустимых значений.</translation>
    </message>
    <message>
        <source>Measuring mode</source>
        <translation>Режим измерения</translation>
    </message>
</context>
<context>
    <name>Quell7Widget</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Ei:</source>
        <translation>Ei:</translation>
    </message>
    <message>
        <source>S:</source>
        <translation>S:</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>pHi:</source>
        <translation>pHi:</translation>
    </message>
    <message>
        <source>pH</source>
        <translation>pH</translation>
    </message>
    <message>
        <source> c</source>
        <translation> с</translation>
    </message>
    <message>
        <source>Read from device</source>
        <translation>Прочитать из прибора</translation>
    </message>
    <message>
        <source>Write in device</source>
        <translation>Записать в прибор</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source> pH</source>
        <translation> pH</translation>
    </message>
    <message>
        <source>Start measurement</source>
        <translation>Старт измерения</translation>
    </message>
    <message>
        <source>[ 0 : 0 ]</source>
        <translation>[ 0 : 0 ]</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Старт</translation>
    </message>
    <message>
        <source>nan</source>
        <translation>nan</translation>
    </message>
    <message>
        <source>[ 0 ]</source>
        <translation>[ 0 ]</translation>
    </message>
    <message>
        <source>pH-meter</source>
        <translation>pH-метр</translation>
    </message>
    <message>
        <source>pH-meter with VCW</source>
        <translation>pH-метр (высокочистая вода)</translation>
    </message>
    <message>
        <source>OVP-meter</source>
        <translation>ОВП-метр</translation>
    </message>
    <message>
        <source>EMF-meter</source>
        <translation>ЭДС-метр</translation>
    </message>
    <message>
        <source>off</source>
        <translation>выключено</translation>
    </message>
    <message>
        <source>on</source>
        <translation>включено</translation>
    </message>
    <message>
        <source>measured by temperature sensor</source>
        <translation>измеряется датчиком температуры</translation>
    </message>
    <message>
        <source>manually set temperature</source>
        <translation>температура задаётся вручную</translation>
    </message>
    <message>
        <source>P</source>
        <translation>П</translation>
    </message>
    <message>
        <source>1-point</source>
        <translation>1-точечная</translation>
    </message>
    <message>
        <source>2-point</source>
        <translation>2-точечная</translation>
    </message>
    <message>
        <source>mV</source>
        <translation>мВ</translation>
    </message>
    <message>
        <source>Electrode diagnostics</source>
        <translation>Диагностика электрода</translation>
    </message>
    <message>
        <source>It is forbidden to turn on the test of the resistance of the auxiliary electrode with a two-wire connection diagram of the ES, since in this mode the current consumption exceeds 4 mA!</source>
        <translation>Запрещено включать контроль сопротивления вспомогательного электрода при двухпроводной схеме подключения ЭС, так как в этом режиме ток потребления превышает 4 мА!</translation>
    </message>
    <message>
        <source>write protection is enabled</source>
        <translation>включена защита от записи</translation>
    </message>
    <message>
        <source>Read device configuration</source>
        <translation>Чтение конфигурации прибора</translation>
    </message>
    <message>
        <source>kOm</source>
        <translation>кОм</translation>
    </message>
    <message>
        <source>Om</source>
        <translation>Ом</translation>
    </message>
    <message>
        <source>Ei and S ranges</source>
        <translation>Пределы Ei и S</translation>
    </message>
    <message>
        <source>Each lower limit must be below its upper limit: nothing has been written.</source>
        <translation>Каждый нижний предел должен быть меньше верхнего: ничего не записано.</translation>
    </message>
    <message>
        <source>Sensor parameters saving</source>
        <translation>Сохранение параметров сенсора</translation>
    </message>
    <message>
        <source>No sensor unit is chosen: nothing has been written.</source>
        <translation>Не выбраны единицы измерения сенсора: ничего не записано.</translation>
    </message>
    <message>
        <source>Stop measurement</source>
        <translation>Стоп измерения</translation>
    </message>
    <message>
        <source>Read current graduation values</source>
        <translation>Чтение текущих параметров градуировки</translation>
    </message>
    <message>
        <source>Adjustment</source>
        <translation>Метрология</translation>
    </message>
    <message>
        <source>You are in metrology mode and really want to start graduation?</source>
        <translation>Вы находитесь в режиме метрологии и действительно хотите начать градуировку? </translation>
    </message>
    <message>
        <source>&lt;p style=&quot;color: red; &quot;&gt;Error&lt;/p&gt;</source>
        <translation>&lt;p style=&quot;color: red; &quot;&gt;Ошибка&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Undefined</source>
        <translation>НЕ определен</translation>
    </message>
    <message>
        <source>&lt;p style=&quot;color: red; &quot;&gt;Undefined&lt;/p&gt;</source>
        <translation>&lt;p style=&quot;color: red; &quot;&gt;НЕ определен&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Write graduation point %1</source>
        <translation>Запись точки градуировки %1</translation>
    </message>
    <message>
        <source>&lt;p style=&quot;color: green; &quot;&gt;Saved&lt;/p&gt;</source>
        <translation>&lt;p style=&quot;color: green; &quot;&gt;Сохранено&lt;/p&gt;</translation>
    </message>
    <message>
        <source>adjustment parameters</source>
        <translation>калибровочных значений</translation>
    </message>
    <message>
        <source>&lt;p style=&quot;color: red; &quot;&gt;Err&lt;/p&gt;</source>
        <translation>&lt;p style=&quot;color: red; &quot;&gt;Err&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&lt;p style=&quot;color: red; &quot;&gt;nan&lt;/p&gt;</source>
        <translation>&lt;p style=&quot;color: red; &quot;&gt;nan&lt;/p&gt;</translation>
    </message>
    <message>
        <source>U adjustment</source>
        <translation>Регулировка напряжения</translation>
    </message>
    <message>
        <source>Rc adjustment</source>
        <translation>Регулировка сопротивления Rc</translation>
    </message>
    <message>
        <source>Rt adjustment</source>
        <translation>Регулировка сопротивления Rt</translation>
    </message>
</context>
<context>
    <name>RTUPortEditor</name>
    <message>
        <source>Serial device:</source>
        <translation>Послед. порт:</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>Baudrate:</source>
        <translation>Скорость:</translation>
    </message>
    <message>
        <source>Databits:</source>
        <translation>Биты данных:</translation>
    </message>
    <message>
        <source>Parity:</source>
        <translation>Контроль четности:</translation>
    </message>
    <message>
        <source>Stopbits:</source>
        <translation>Стоп биты:</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>Проверить</translation>
    </message>
    <message>
        <source>Request timeout:</source>
        <translation>Тайм-аут запроса:</translation>
    </message>
    <message>
        <source>Response timeout:</source>
        <translation>Тайм-аут ответа:</translation>
    </message>
    <message>
        <source>Byte timeout:</source>
        <translation>Байт тайм-аут:</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>мс</translation>
    </message>
    <message>
        <source>Initial number of preambles:</source>
        <translation>Начальное кол-во преамбул:</translation>
    </message>
    <message>
        <source>Closing the port after
the transaction</source>
        <translation>Закрывать порт после транзакции</translation>
    </message>
    <message>
        <source>Find start of message</source>
        <translation>Искать начало сообщения</translation>
    </message>
    <message>
        <source>Port configuration</source>
        <translation>Конфигурация порта</translation>
    </message>
    <message>
        <source>Port %1 already exists!</source>
        <translation>Порт %1 уже существует в списке объектов!</translation>
    </message>
    <message>
        <source>&lt;p style=&quot;color: green;&quot;&gt;Success.&lt;/p&gt;</source>
        <translation>&lt;p style=&quot;color: green;&quot;&gt;Успешно.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>odd</source>
        <translation>нечётная</translation>
    </message>
    <message>
        <source>Waiting for the line to be free…</source>
        <translation>Ожидание освобождения линии…</translation>
    </message>
    <message>
        <source>&lt;p style=&quot;color: red;&quot;&gt;Failure: %1&lt;/p&gt;</source>
        <translation>&lt;p style=&quot;color: red;&quot;&gt;Ошибка: %1&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>Server</name>
    <message>
        <source>&quot;ports&quot; is not a list: no port was loaded</source>
        <translation>&quot;ports&quot; не является списком: ни один порт не загружен</translation>
    </message>
    <message>
        <source>port record %1 is not an object</source>
        <translation>запись порта %1 не является объектом</translation>
    </message>
    <message>
        <source>port record %1 has no name</source>
        <translation>у записи порта %1 нет имени</translation>
    </message>
    <message>
        <source>port record %1: the name %2 is taken by an earlier port: loaded as %3</source>
        <translation>запись порта %1: имя %2 уже занято предыдущим портом: порт загружен под именем %3</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation>Настройки приложения</translation>
    </message>
    <message>
        <source>Primary Master</source>
        <translation>Первичный мастер</translation>
    </message>
    <message>
        <source>Secondary Master</source>
        <translation>Вторичный мастер</translation>
    </message>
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
        <source>Changes will take effect after the program is restarted.</source>
        <translation>Настройки вступят в силу после перезапуска приложения.</translation>
    </message>
</context>
<context>
    <name>StatusWidget</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Статус</translation>
    </message>
    <message>
        <source>&lt;p style=&quot;color: green;&quot;&gt;completed successfully&lt;/p&gt;</source>
        <translation>&lt;p style=&quot;color: green;&quot;&gt;успешно завершено&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&lt;p style=&quot;color: red;&quot;&gt;completed with errors&lt;/p&gt;</source>
        <translation>&lt;p style=&quot;color: red;&quot;&gt;завершено с ошибками&lt;/p&gt;</translation>
    </message>
    <message>
        <source>The operation was stopped before all of its steps were done.</source>
        <translation>Операция прервана до выполнения всех её шагов.</translation>
    </message>
    <message>
        <source>stopped: the program is ending</source>
        <translation>остановлено: программа завершается</translation>
    </message>
    <message>
        <source>Waiting for the line to be free…</source>
        <translation>Ожидание освобождения линии…</translation>
    </message>
</context>
<context>
    <name>SystemError</name>
    <message>
        <source>No space left on device</source>
        <translation>На устройстве не осталось свободного места</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>Превышена дисковая квота</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>Файл слишком большой</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Отказано в доступе</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>Операция не позволена</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>Файловая система доступна только для чтения</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>Нет такого файла или каталога</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>Это каталог</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>Это не каталог</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>Файл уже существует</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>Слишком длинное имя файла</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>Слишком много уровней символьных ссылок</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>Слишком много открытых файлов</translation>
    </message>
    <message>
        <source>Too many open files in system</source>
        <translation>Слишком много открытых файлов в системе</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>Ошибка ввода/вывода</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>Устройство или ресурс занято</translation>
    </message>
    <message>
        <source>Text file busy</source>
        <translation>Текстовый файл занят</translation>
    </message>
    <message>
        <source>Resource temporarily unavailable</source>
        <translation>Ресурс временно недоступен</translation>
    </message>
    <message>
        <source>No such device or address</source>
        <translation>Нет такого устройства или адреса</translation>
    </message>
    <message>
        <source>No such device</source>
        <translation>Нет такого устройства</translation>
    </message>
    <message>
        <source>Invalid argument</source>
        <translation>Недопустимый аргумент</translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation>Это не обычный файл</translation>
    </message>
</context>
<context>
    <name>TestDeviceDialog</name>
    <message>
        <source>Device testing</source>
        <translation>Тестирование прибора</translation>
    </message>
    <message>
        <source>Device name:</source>
        <translation>Имя прибора:</translation>
    </message>
    <message>
        <source>Polling address:</source>
        <translation>Адрес опроса:</translation>
    </message>
    <message>
        <source>Full address</source>
        <translation>Полный адрес</translation>
    </message>
    <message>
        <source>Number:</source>
        <translation>Номер:</translation>
    </message>
    <message>
        <source>Test pattern:</source>
        <translation>Шаблон:</translation>
    </message>
    <message>
        <source>Cycles:</source>
        <translation>раундов:</translation>
    </message>
    <message>
        <source>Pause:</source>
        <translation>Пауза:</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>мс</translation>
    </message>
    <message>
        <source>Open from</source>
        <translation>Открыть из</translation>
    </message>
    <message>
        <source>Save As...</source>
        <translation>Сохранить как...</translation>
    </message>
    <message>
        <source>Check All</source>
        <translation>Выделить все</translation>
    </message>
    <message>
        <source>Uncheck All</source>
        <translation>Снять выделение со всех</translation>
    </message>
    <message>
        <source>Hidden unchecked rows</source>
        <translation>Скрыть невыбранные строки</translation>
    </message>
    <message>
        <source>Show unchecked rows</source>
        <translation>Показать скрытые строки</translation>
    </message>
    <message>
        <source>Continue test</source>
        <translation>Продолжить тест</translation>
    </message>
    <message>
        <source>Start Test</source>
        <translation>Старт теста</translation>
    </message>
    <message>
        <source>Tests</source>
        <translation>Тесты</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Отчет</translation>
    </message>
    <message>
        <source>File name:</source>
        <translation>Имя файла отчета:</translation>
    </message>
    <message>
        <source>Save report</source>
        <translation>Сохранить отчет</translation>
    </message>
    <message>
        <source>Hart Log</source>
        <translation>Журнал HART</translation>
    </message>
    <message>
        <source>Available read functions </source>
        <translation>Доступные функции чтения</translation>
    </message>
    <message>
        <source>Failed to load test %1</source>
        <translation>Ошибка при загрузке шаблона теста %1</translation>
    </message>
    <message>
        <source>Test template %1 refused: %2</source>
        <translation>Шаблон теста %1 отклонён: %2</translation>
    </message>
    <message>
        <source>Path for tests</source>
        <translation>Путь к тестам</translation>
    </message>
    <message>
        <source>Error copying the test template file</source>
        <translation>Ошибка при копировании файла шаблона теста</translation>
    </message>
    <message>
        <source>The test template file does not exist!</source>
        <translation>Файл шаблона теста не существует!</translation>
    </message>
    <message>
        <source>can&apos;t copy file &apos;%1&apos; to &apos;%2&apos;, &apos;%3&apos;</source>
        <translation>Невозможно скопировать файл &apos;%1&apos; в &apos;%2&apos;, &apos;%3&apos;</translation>
    </message>
    <message>
        <source>Cmd</source>
        <translation>Команда</translation>
    </message>
    <message>
        <source>Context</source>
        <translation>Описание</translation>
    </message>
    <message>
        <source>Values</source>
        <translation>Значения</translation>
    </message>
    <message>
        <source>Cycles</source>
        <translation>Циклов</translation>
    </message>
    <message>
        <source>Error count</source>
        <translation>Кол-во ошибок</translation>
    </message>
    <message>
        <source>Error text</source>
        <translation>Текст ошибки</translation>
    </message>
    <message>
        <source>Total:</source>
        <translation>Итого:</translation>
    </message>
    <message>
        <source>reading %1</source>
        <translation>чтение %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>These steps of the test write into the device:

%1

Start the test?</source>
        <translation>Эти шаги теста записывают значения в прибор:

%1

Начать тест?</translation>
    </message>
    <message>
        <source>Test device %1 address:%2 number:%3
</source>
        <translation>Тестирование прибора %1 адрес:%2 номер:%3
</translation>
    </message>
    <message>
        <source>Cannot open file for writing data: %1</source>
        <translation>Невозможно открыть файл для записи данных: %1</translation>
    </message>
    <message>
        <source>Do you want to exit from test?</source>
        <translation>Вы действительно хотите выйти из теста?</translation>
    </message>
    <message>
        <source>Cannot write the report to file %1: %2</source>
        <translation>Не удаётся записать отчёт в файл %1: %2</translation>
    </message>
</context>
<context>
    <name>TestRunner</name>
    <message>
        <source>###### Test round %1 ######
</source>
        <translation>###### Тестовый раунд %1 ######
</translation>
    </message>
    <message>
        <source>Test round %1...</source>
        <translation>Тестовый раунд %1...</translation>
    </message>
    <message>
        <source>The loop current is fixed again at %1 mA, as the test left it.</source>
        <translation>Ток петли снова зафиксирован на %1 мА, как его оставил тест.</translation>
    </message>
    <message>
        <source>The loop current was not fixed again at %1 mA: %2</source>
        <translation>Не удалось снова зафиксировать ток петли на %1 мА: %2</translation>
    </message>
    <message>
        <source>Test command %1 - %2...
%3</source>
        <translation>Тест команды %1 - %2...
%3</translation>
    </message>
    <message>
        <source>Test command %1 - %2...
check result by command %3</source>
        <translation>Тест команды %1 - %2...
проверка результата командой %3</translation>
    </message>
    <message>
        <source>values - [%1]</source>
        <translation>значений - [%1]</translation>
    </message>
    <message>
        <source>writing </source>
        <translation>запись </translation>
    </message>
    <message>
        <source>--- cycle: %1 ---</source>
        <translation>--- цикл: %1 ---</translation>
    </message>
    <message>
        <source>when writing a values [%1], an error occurred:</source>
        <translation>при записи значений [%1] возникла ошибка:</translation>
    </message>
    <message>
        <source>Checking cmd %1: %2</source>
        <translation>Проверочная команда %1: %2</translation>
    </message>
    <message>
        <source>Checking cmd</source>
        <translation>Проверочная команда</translation>
    </message>
    <message>
        <source>%1 validation error: send:%2 recv:%3</source>
        <translation>%1 ошибка валидации: отправ:%2 получ:%3</translation>
    </message>
    <message>
        <source>validation error</source>
        <translation>ошибка валидации</translation>
    </message>
    <message>
        <source>validation errors</source>
        <translation>ошибок валидации</translation>
    </message>
    <message>
        <source>Test of command %1 %2.</source>
        <translation>Тестирование команды %1 %2.</translation>
    </message>
    <message>
        <source>completed</source>
        <translation>завершено</translation>
    </message>
    <message>
        <source>was interrupted</source>
        <translation>было прервано</translation>
    </message>
    <message>
        <source>No errors.</source>
        <translation>Без ошибок.</translation>
    </message>
    <message>
        <source>total command %1 errors: %2
</source>
        <translation>Итого по команде %1 ошибок: %2
</translation>
    </message>
    <message>
        <source>Total round errors: %1
</source>
        <translation>Итого ошибок за раунд: %1
</translation>
    </message>
    <message>
        <source>Total test errors: %1
</source>
        <translation>Итого по тесту ошибок: %1
</translation>
    </message>
    <message numerus="yes">
        <source>Test command %1 - %2 (%n cycles)...</source>
        <translation>
            <numerusform>Тест команды %1 - %2 (%n цикл)...</numerusform>
            <numerusform>Тест команды %1 - %2 (%n цикла)...</numerusform>
            <numerusform>Тест команды %1 - %2 (%n циклов)...</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n errors: %1</source>
        <translation>
            <numerusform>%n ошибка: %1</numerusform>
            <numerusform>%n ошибки: %1</numerusform>
            <numerusform>%n ошибок: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 (not written)</source>
        <translation>%1 (не записано)</translation>
    </message>
    <message>
        <source>Interrupted.</source>
        <translation>Прервано.</translation>
    </message>
</context>
<context>
    <name>TestTemplateLoader</name>
    <message>
        <source>step %1: command %2 does not write the parameter &apos;%3&apos;</source>
        <translation>шаг %1: команда %2 не записывает параметр &apos;%3&apos;</translation>
    </message>
    <message>
        <source>step %1: the command number %2 is outside 0..255</source>
        <translation>шаг %1: номер команды %2 вне диапазона 0..255</translation>
    </message>
    <message>
        <source>step %1: command %2 is never sent from a test</source>
        <translation>шаг %1: команда %2 не отправляется из теста</translation>
    </message>
    <message>
        <source>step %1: the command number %2 is not a whole number</source>
        <translation>шаг %1: номер команды %2 не является целым числом</translation>
    </message>
    <message>
        <source>step %1: command %2 is not one of the device&apos;s read commands</source>
        <translation>шаг %1: команда %2 не входит в команды чтения прибора</translation>
    </message>
    <message>
        <source>step %1: &quot;%2&quot; is not a whole number: %3</source>
        <translation>шаг %1: значение &quot;%2&quot; не является целым числом: %3</translation>
    </message>
    <message>
        <source>the file can&apos;t be read (%1)</source>
        <translation>файл не удаётся прочитать (%1)</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>файл пуст</translation>
    </message>
    <message>
        <source>the file is not a JSON document (line %1: %2)</source>
        <translation>файл не является документом JSON (строка %1: %2)</translation>
    </message>
    <message>
        <source>the file holds no JSON object</source>
        <translation>в файле нет объекта JSON</translation>
    </message>
    <message>
        <source>the key &quot;%1&quot; is missing</source>
        <translation>нет ключа &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>Toron2Device</name>
    <message>
        <source>device configuration</source>
        <translation>конфигурация устройства</translation>
    </message>
    <message>
        <source>decimal point position</source>
        <translation>положения десятичной точки</translation>
    </message>
    <message>
        <source>input signal type &amp; sensor</source>
        <translation>типа входного сигнала и типа датчика</translation>
    </message>
    <message>
        <source>connection schema</source>
        <translation>типа схемы подключения</translation>
    </message>
    <message>
        <source>resistance TS at 0</source>
        <translation>сопротивления при 0С</translation>
    </message>
    <message>
        <source>resistance of connecting wires</source>
        <translation>сопротивления соединительных проводов</translation>
    </message>
    <message>
        <source>free ends compensation</source>
        <translation>параметра компенсации свободных концов</translation>
    </message>
    <message>
        <source>average_count</source>
        <translation>числа усреднения</translation>
    </message>
    <message>
        <source>first correction point</source>
        <translation>первой точки коррекции</translation>
    </message>
    <message>
        <source>second correction point</source>
        <translation>второй точки коррекции</translation>
    </message>
    <message>
        <source>input signal type</source>
        <translation>типа входного сигнала</translation>
    </message>
    <message>
        <source>sensor type</source>
        <translation>типа датчика</translation>
    </message>
    <message>
        <source>check access code</source>
        <translation>кода доступа</translation>
    </message>
    <message>
        <source>adjust voltage</source>
        <translation>значения калибровки входа по напряжению</translation>
    </message>
    <message>
        <source>adjust resistance</source>
        <translation>значения калибровки по сопротивлению</translation>
    </message>
    <message>
        <source>adjust temperature</source>
        <translation>значения калибровки по температуре</translation>
    </message>
    <message>
        <source>adjust parameter code</source>
        <translation>кода калибровочного параметра</translation>
    </message>
    <message>
        <source>manufacturer settings</source>
        <translation>кода операции по заводским настройкам</translation>
    </message>
</context>
<context>
    <name>Toron2Widget</name>
    <message>
        <source>Thermistor</source>
        <translation>Термометр сопротивления</translation>
    </message>
    <message>
        <source>Thermocouple</source>
        <translation>Термопара</translation>
    </message>
    <message>
        <source>Sensor T free ends of the thermocouple</source>
        <translation>Датчик температуры свободных концов термопары</translation>
    </message>
    <message>
        <source>Pt  (TCP)</source>
        <translation>Pt   (α = 0,00385)</translation>
    </message>
    <message>
        <source>Pt&apos; (TCP)</source>
        <translation>П    (α = 0,00391)</translation>
    </message>
    <message>
        <source>Cu  (TCM)</source>
        <translation>Cu  (α = 0,00426)</translation>
    </message>
    <message>
        <source>Cu&apos; (TCM)</source>
        <translation>М    (α = 0,00428)</translation>
    </message>
    <message>
        <source>Ni (TCH)</source>
        <translation>Н    (α = 0,00617)</translation>
    </message>
    <message>
        <source>A-1 (TBP)</source>
        <translation>A-1 (ТВР)</translation>
    </message>
    <message>
        <source>A-2 (TBP)</source>
        <translation>A-2 (ТВР)</translation>
    </message>
    <message>
        <source>A-3 (TBP)</source>
        <translation>A-3 (ТВР)</translation>
    </message>
    <message>
        <source>B (TPR)</source>
        <translation>B (ТПР)</translation>
    </message>
    <message>
        <source>E (TXK)</source>
        <translation>E (ТХКн)</translation>
    </message>
    <message>
        <source>J (TJK)</source>
        <translation>J (ТЖК)</translation>
    </message>
    <message>
        <source>K (TXA)</source>
        <translation>K (ТХА)</translation>
    </message>
    <message>
        <source>L (TXK)</source>
        <translation>L (ТХК)</translation>
    </message>
    <message>
        <source>M (TMK)</source>
        <translation>M (ТМК)</translation>
    </message>
    <message>
        <source>N (THH)</source>
        <translation>N (ТНН)</translation>
    </message>
    <message>
        <source>R (TPP)</source>
        <translation>R (ТПП)</translation>
    </message>
    <message>
        <source>S (TPP)</source>
        <translation>S (ТПП)</translation>
    </message>
    <message>
        <source>T (TMK)</source>
        <translation>T (ТМКн)</translation>
    </message>
    <message>
        <source>2 or 4 wire&apos;s</source>
        <translation>2-х или 4-х проводная</translation>
    </message>
    <message>
        <source>3 wire&apos;s</source>
        <translation>3-х проводная</translation>
    </message>
    <message>
        <source>off</source>
        <translation>выключено</translation>
    </message>
    <message>
        <source>on</source>
        <translation>включено</translation>
    </message>
    <message>
        <source>&lt;p style=&quot;color: brown; &quot;&gt;The device needs to change
the position of the jumper&lt;/p&gt;</source>
        <translation>&lt;p style=&quot;color: brown; &quot;&gt;В приборе необходимо сменить
положение перемычки&lt;/p&gt;</translation>
    </message>
    <message>
        <source>write protection is enabled</source>
        <translation>включена защита от записи</translation>
    </message>
    <message>
        <source>Read device configuration</source>
        <translation>Чтение конфигурации прибора</translation>
    </message>
    <message>
        <source>Primary Variable value = %1
 Do you want to write correction point 1 = %2?</source>
        <translation>Значение первичной переменной = %1
 Записать значение ПЕРВОЙ точки коррекции = %2?</translation>
    </message>
    <message>
        <source>Primary Variable value = %1
 Do you want to write correction point 2 = %2?</source>
        <translation>Значение первичной переменной = %1
 Записать значение ВТОРОЙ точки коррекции = %2?</translation>
    </message>
    <message>
        <source>Write correction point 1</source>
        <translation>Запись первой точки коррекции</translation>
    </message>
    <message>
        <source>Write correction point 2</source>
        <translation>Запись второй точки коррекции</translation>
    </message>
    <message>
        <source>2-point correction</source>
        <translation>2-х точечная коррекция</translation>
    </message>
    <message>
        <source>Adjustment</source>
        <translation>Метрология</translation>
    </message>
    <message>
        <source>Program settings do not match the settings of the device! [%1/%2]</source>
        <translation>Параметры в программе не соответствуют настройкам устройства! [%1/%2]</translation>
    </message>
    <message>
        <source>It is necessary to set the device to work with a resistance thermometer</source>
        <translation>Необходимо настроить прибор на работу с термометром сопротивления</translation>
    </message>
    <message>
        <source>It is necessary to set the device to work with a thermocouple</source>
        <translation>Необходимо настроить устройство на работу с термопарой</translation>
    </message>
    <message>
        <source>It is necessary to set the device to work with sensor of free ends of the thermocouple</source>
        <translation>Необходимо настроить устройство на работу с датчиком свободных концов термопары</translation>
    </message>
    <message>
        <source>Reading metrological parameters</source>
        <translation>Чтение метрологических параметров</translation>
    </message>
    <message>
        <source>Saving metrological parameters</source>
        <translation>Запись метрологических параметров</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Изменить</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Старт</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Далее</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Read from device</source>
        <translation>Прочитать из прибора</translation>
    </message>
    <message>
        <source>Write in device</source>
        <translation>Записать в прибор</translation>
    </message>
</context>
<context>
    <name>UserDialogs</name>
    <message numerus="yes">
        <source>… and %n more</source>
        <translation>
            <numerusform>… и ещё %n</numerusform>
            <numerusform>… и ещё %n</numerusform>
            <numerusform>… и ещё %n</numerusform>
        </translation>
    </message>
</context>
</TS>
