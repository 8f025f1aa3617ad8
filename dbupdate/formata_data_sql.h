#pragma once

#include <string>

namespace tavo {

// A date, or a date and a time, in the text form of the current locale,
// turned into the year-first form the records use: "2024/3/5", or
// "2024/3/5 14:7:9" when the text carries a time, also within hour 0. No
// leading zeros. A blank or empty text gives the empty text; a text that is
// not a date fails with 13.
std::string FormataDataSql(const std::string& texto);

}  // namespace tavo
