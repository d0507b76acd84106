#include "Dravel/writing/macros/CurrencyRateTable.h"

namespace dravel {

const CurrencyRateTable& CurrencyRateTable::builtIn() {
    static const CurrencyRateTable table{
        "2026-06",
        {
            {"USD", 1.0},   {"EUR", 0.92},  {"GBP", 0.79},    {"JPY", 151.0}, {"CAD", 1.36},  {"AUD", 1.51},
            {"CHF", 0.9},   {"RUB", 90.0},  {"CNY", 7.24},    {"INR", 83.4},  {"MXN", 17.1},  {"BRL", 5.05},
            {"ZAR", 18.6},  {"KRW", 1360.0}, {"SGD", 1.35},   {"ILS", 3.7},   {"HKD", 7.82},  {"NZD", 1.63},
            {"SEK", 10.5},  {"NOK", 10.7},  {"DKK", 6.87},    {"PLN", 3.95},  {"TRY", 32.1},  {"TWD", 32.3},
            {"AED", 3.67},  {"SAR", 3.75},  {"THB", 36.5},    {"IDR", 15800.0}, {"MYR", 4.7}, {"PHP", 56.5},
            {"CZK", 23.2},  {"HUF", 360.0},
        },
    };
    return table;
}

}  // namespace dravel
