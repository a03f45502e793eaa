// Expansion throughput. Equal MB/s across the 1 KB, 1 MB and 10 MB rows of one kind shows that
// the time grows linearly with the template and with the inserted text.
// Targets: >= 200 MB/s for a 1 MB body with one field tag per 100 bytes (kind "prose"),
// >= 200,000 expansions/s of a 2 KB body with 10 field tags.
#include <benchmark/benchmark.h>

#include <string>

#include "template/memoryfilesource.h"
#include "template/templateexpander.h"

namespace {

enum class Kind { Prose, NoBlanks, ManyTags, LongLines };

const FieldMap kFields = {
    {"First Name", "Annabel"}, {"City", "Rome"}, {"Age", "42"}, {"Email", "ann@example.org"},
};

// Lines of about 70 characters ending in CR LF, one field tag in every 100 bytes.
std::string MakeProse(std::size_t size)
{
    const std::string unit = "Dear <%FIELD_First Name%>, the quick brown fox jumps over the lazy dog\r\n"
                             "and then over the fence.\r\n";
    std::string text;
    while (text.size() + unit.size() <= size)
        text += unit;
    text.append(size - text.size(), 'x');
    return text;
}

// Long lines without blanks: every line is cut into chunks.
std::string MakeNoBlanks(std::size_t size)
{
    std::string text;
    while (text.size() < size) {
        text.append(190, 'a');
        text += "<%FIELD_City%>\r\n";
    }
    text.resize(size);
    return text;
}

// Paragraphs of about 600 characters with blanks: every line is wrapped.
std::string MakeLongLines(std::size_t size)
{
    std::string text;
    while (text.size() < size) {
        for (int word = 0; word < 50; ++word)
            text += word % 10 == 0 ? "<%FIELD_City%> " : "lorem ipsu ";
        text += "\r\n";
    }
    text.resize(size);
    return text;
}

// A tag in about every 25 bytes, of every kind.
std::string MakeManyTags(std::size_t size)
{
    const std::string unit = "Hi <%FIELD_City%> <%IF Age > \"30\" TEXT \"old\" %>, <%FIELD_Email%>;"
                             "<%IF City = \"Rome\" FIELD \"Age\" %> <%FIELD_Nope%> <%FILE a.txt %>\r\n";
    std::string text;
    while (text.size() + unit.size() <= size)
        text += unit;
    text.append(size - text.size(), 'y');
    return text;
}

void BM_ExpandBody(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const Kind kind = static_cast<Kind>(state.range(1));
    const std::string body = kind == Kind::Prose      ? MakeProse(size)
                             : kind == Kind::NoBlanks ? MakeNoBlanks(size)
                             : kind == Kind::ManyTags ? MakeManyTags(size)
                                                      : MakeLongLines(size);
    CMemoryFileSource files;
    files.SetFile("a.txt", "inserted");
    CTemplateExpander expander(files);
    expander.SetTemplate(body, 72, kFields);
    for (auto _ : state) {
        expander.ClearResult();
        expander.Expand();
        benchmark::DoNotOptimize(expander.GetAttachments());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
    const char* const labels[] = {"prose", "no_blanks", "many_tags", "long_lines"};
    state.SetLabel(labels[state.range(1)]);
}

// One file tag that inserts a large text: time follows the inserted size.
void BM_ExpandInsertedFile(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    CMemoryFileSource files;
    files.SetFile("big.txt", MakeProse(size));
    CTemplateExpander expander(files);
    expander.SetTemplate("Start\r\n<%FILE big.txt %>\r\nEnd", 72, kFields);
    for (auto _ : state) {
        expander.ClearResult();
        expander.Expand();
        benchmark::DoNotOptimize(expander.GetAttachments());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// The send loop's per-record work for a typical body: SetTemplate, Expand, GetResult.
void BM_ExpandSmallBody(benchmark::State& state)
{
    std::string body;
    for (int tag = 0; tag < 10; ++tag) {
        body += "<%FIELD_First Name%>";
        body.append(180, 'b');
        for (std::size_t at = body.size() - 180; at < body.size(); at += 9)
            body[at] = ' ';
        body += "\r\n";
    }
    body.resize(2048, 'z');
    CMemoryFileSource files;
    CTemplateExpander expander(files);
    for (auto _ : state) {
        expander.SetTemplate(body, 72, kFields);
        expander.ClearResult();
        expander.Expand();
        benchmark::DoNotOptimize(expander.GetResult());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

} // namespace

BENCHMARK(BM_ExpandBody)
    ->ArgsProduct({{1 << 10, 1 << 20, 10 << 20}, {0, 1, 2, 3}})
    ->ArgNames({"bytes", "kind"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpandInsertedFile)->Arg(1 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpandSmallBody);

BENCHMARK_MAIN();
