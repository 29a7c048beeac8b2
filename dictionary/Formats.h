// The value formats shared by records and expressions: dates, times and numbers.
#pragma once

#include "dictionary/DateTime.h"
#include "dictionary/NumberFormat.h"
