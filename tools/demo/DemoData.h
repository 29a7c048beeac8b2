// The records of the demo's data files: customers, orders, products, a file
// that uses every field type, and a payroll. Every file has its own fixed
// seed, so the same size always gives the same records, and the first n
// customers are the same whatever the size.
#pragma once

#include <cstdint>

#include "btrieve/BtrieveFile.h"

namespace kvx {
class DictionaryDef;
}

namespace kvx::demo {

struct DemoCounts {
    int64_t customers;
    int64_t orders;
    int64_t products;
    int64_t allTypes;
    int64_t payroll;
};

// The default size: small enough to generate in a few seconds.
constexpr int64_t kDefaultSize = 1000;
// Largest size accepted (customers; orders are five times as many).
constexpr int64_t kMaxSize = 20000000;

// Records per file for size (the number of customers).
DemoCounts countsForSize(int64_t size);

// Each fills an open, empty file described by definition with its records
// and answers the first non-zero engine status (0 when all went in). Writes
// in engine transactions of batchSize records.
uint16_t fillCustomers(BtrieveFile& file, const DictionaryDef& definition, int64_t count,
                       int batchSize);
uint16_t fillOrders(BtrieveFile& file, const DictionaryDef& definition, int64_t count,
                    int64_t customers, int batchSize);
uint16_t fillProducts(BtrieveFile& file, const DictionaryDef& definition, int batchSize);
uint16_t fillAllTypes(BtrieveFile& file, const DictionaryDef& definition, int batchSize);
uint16_t fillPayroll(BtrieveFile& file, const DictionaryDef& definition, int batchSize);

}  // namespace kvx::demo
