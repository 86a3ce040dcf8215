{
    "name": "Toron-C",
    "template": "Toron-C",
    "description": "Тест прибора Toron-C на 4-12-20мА",
    "device": {
        "commands": [
            { "number": 0, "description": "Чтение идентификатора прибора", "cycles": 1,
              "print": ["address"] },
            { "number": 7, "description": "Чтение адреса опроса и режима токовой петли", "cycles": 1,
              "print": ["polling_address", "current_loop_mode"] },
            { "number": 15, "description": "Чтение диапазона преобразования", "cycles": 1,
              "print": ["range_min", "range_max"] },
            { "number": 3, "description": "Чтение переменных и выходного тока", "cycles": 3,
              "print": ["PV", "output_current"] },
            { "number": 40, "description": "Установка фиксированного тока 4 мА", "cycles": 1,
              "delay": 2000, "parameters": { "fixed_current": [4.0] }, "print": ["fixed_current"] },
            { "number": 2, "description": "Чтение выходного тока", "cycles": 3,
              "print": ["output_current", "output_current_%"] },
            { "number": 40, "description": "Установка фиксированного тока 12 мА", "cycles": 1,
              "delay": 2000, "parameters": { "fixed_current": [12.0] }, "print": ["fixed_current"] },
            { "number": 2, "description": "Чтение выходного тока", "cycles": 3,
              "print": ["output_current", "output_current_%"] },
            { "number": 40, "description": "Установка фиксированного тока 20 мА", "cycles": 1,
              "delay": 2000, "parameters": { "fixed_current": [20.0] }, "print": ["fixed_current"] },
            { "number": 2, "description": "Чтение выходного тока", "cycles": 3,
              "print": ["output_current", "output_current_%"] },
            { "number": 40, "description": "Выход из режима фиксированного тока", "cycles": 1,
              "parameters": { "fixed_current": [0] }, "print": ["fixed_current"] },
            { "number": 3, "description": "Чтение переменных и выходного тока", "cycles": 3,
              "print": ["PV", "output_current"] }
        ]
    }
}
