// Nanoseconds and heap allocations per evaluation of typical filters on one
// record, read plainly from the text and replayed from kept steps. Heap use
// is counted through replaced operator new and malloc (Estring keeps long
// texts in malloc blocks).
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "expr/Expression.h"
#include "tests/expr/SampleFile.h"

namespace {

long gAllocations = 0;

}  // namespace

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);

extern "C" void* malloc(size_t size) {
    ++gAllocations;
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
    ++gAllocations;
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, size_t size) {
    ++gAllocations;
    return __libc_realloc(block, size);
}

void* operator new(size_t size) {
    ++gAllocations;
    void* block = __libc_malloc(size ? size : 1);
    if (!block) std::abort();
    return block;
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, size_t) noexcept {
    std::free(block);
}

namespace kvx {
namespace {

constexpr double kGoalNanoseconds = 500.0;

struct Filter {
    const char* label;
    const char* formula;
};

const Filter kFilters[] = {
    {"three-term filter", "Balance > 1000 & City = \"Boston\""},
    {"pattern", "Name ~= \"sm*\""},
    {"function", "LEFT(Name, 3) = \"ABC\""},
    {"date literal", "Created >= '01/01/95'"},
    {"calculated field", "Total > 100"},
};

void measure(const Filter& filter, DictionaryDef& definition, const void* record,
             Expression::Mode mode) {
    Expression expression(filter.formula, &definition);
    expression.setMode(mode);
    Variant result;
    for (int i = 0; i < 1000; ++i) expression.evaluate(record, result);  // warm up, keep the steps
    if (expression.hasError()) {
        std::printf("%s: fails with %s\n", filter.label, expression.errorMessage().c_str());
        return;
    }
    // The best of a few rounds: the machine is shared, and other work only
    // ever makes a round slower.
    const int iterations = 200000;
    const int rounds = 5;
    double nanoseconds = 0;
    long allocationsBefore = gAllocations;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < iterations; ++i) expression.evaluate(record, result);
        auto stop = std::chrono::steady_clock::now();
        double perEvaluation =
            std::chrono::duration<double, std::nano>(stop - start).count() / iterations;
        if (round == 0 || perEvaluation < nanoseconds) nanoseconds = perEvaluation;
    }
    long allocations = (gAllocations - allocationsBefore) / rounds;
    std::printf("%-18s %-8s %8.1f ns/eval  goal %.0f ns  ratio %.2f  %.2f allocations/eval   %s\n",
                filter.label, mode == Expression::Mode::Plain ? "plain" : "replayed", nanoseconds,
                kGoalNanoseconds, nanoseconds / kGoalNanoseconds,
                static_cast<double>(allocations) / iterations, filter.formula);
}

}  // namespace
}  // namespace kvx

int main() {
    kvx::SampleFile sample;
    sample.addCalculated("Total", "Price * Qty_One + Balance * Ratio");
    std::vector<unsigned char> record = sample.sampleRecords()[0];
    if (!sample.allStored()) {
        std::printf("bench_expr: the sample record could not be built\n");
        return 1;
    }
    for (kvx::Expression::Mode mode :
         {kvx::Expression::Mode::Plain, kvx::Expression::Mode::Automatic}) {
        for (const kvx::Filter& filter : kvx::kFilters) {
            measure(filter, sample.definition(), record.data(), mode);
        }
    }
    return 0;
}
