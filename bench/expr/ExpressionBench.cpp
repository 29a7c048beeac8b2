// Nanoseconds and heap allocations per evaluation of typical filters on one
// record, read plainly from the text and replayed from kept steps. Heap use
// is counted through replaced operator new and malloc (Estring keeps long
// texts in malloc blocks).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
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

struct Figures {
    double nanoseconds;
    double allocations;
};

// CPU time of this thread: time spent waiting for a core on the shared
// machine does not count.
double threadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// Per call of evaluateOnce: the best of several rounds of thread CPU time
// (other work on the machine only ever makes a round slower) and the average
// heap blocks.
template <typename EvaluateOnce>
Figures measure(EvaluateOnce evaluateOnce) {
    for (int i = 0; i < 1000; ++i) evaluateOnce();  // warm up (and keep the steps)
    const int iterations = 50000;
    const int rounds = 20;
    double best = 0;
    long allocationsBefore = gAllocations;
    for (int round = 0; round < rounds; ++round) {
        double start = threadCpuNanoseconds();
        for (int i = 0; i < iterations; ++i) evaluateOnce();
        double perCall = (threadCpuNanoseconds() - start) / iterations;
        if (round == 0 || perCall < best) best = perCall;
    }
    double allocations =
        static_cast<double>(gAllocations - allocationsBefore) / rounds / iterations;
    return {best, allocations};
}

void report(const Filter& filter, const char* how, const Figures& figures) {
    std::printf("%-18s %-16s %8.1f ns/eval  goal %.0f ns  ratio %.2f  %.2f allocations/eval   %s\n",
                filter.label, how, figures.nanoseconds, kGoalNanoseconds,
                figures.nanoseconds / kGoalNanoseconds, figures.allocations, filter.formula);
}

void measureFilter(const Filter& filter, DictionaryDef& definition, const void* record) {
    Variant result;
    {
        Expression check(filter.formula, &definition);
        if (!check.evaluate(record, result)) {
            std::printf("%s: fails with %s\n", filter.label, check.errorMessage().c_str());
            return;
        }
    }
    for (Expression::Mode mode : {Expression::Mode::Plain, Expression::Mode::Automatic}) {
        Expression expression(filter.formula, &definition);
        expression.setMode(mode);
        Figures figures = measure([&] { expression.evaluate(record, result); });
        report(filter, mode == Expression::Mode::Plain ? "plain" : "replayed", figures);
    }
    // A caller that makes the Expression anew for every record reads the
    // text every time and pays for making the object.
    Figures figures = measure([&] {
        Expression expression(filter.formula, &definition);
        expression.evaluate(record, result);
    });
    report(filter, "made per record", figures);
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
    for (const kvx::Filter& filter : kvx::kFilters) {
        kvx::measureFilter(filter, sample.definition(), record.data());
    }
    return 0;
}
