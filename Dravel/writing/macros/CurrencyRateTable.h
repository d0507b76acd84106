#pragma once

#include <map>
#include <string>

namespace dravel {

// Exchange rates that ship with the program; nothing is fetched.
struct CurrencyRateTable {
    std::string asOf;                          // the month the rates were taken, "2026-06"
    std::map<std::string, double> ratesPerUSD;  // upper-case ISO 4217 code -> units per US dollar

    // The program's one table, built on first use.
    static const CurrencyRateTable& builtIn();
};

}  // namespace dravel
