/*
 * formula_fuzz.cpp: libFuzzer target for the formula engine. An input is either formula text
 * (compiled, turned back into text, started and evaluated against a small in-memory note) or raw
 * bytes read as a code block (checked, and run when the check passes). Compiled code is also fed
 * back cut short and with a byte changed, through the calls that take its length, each time in a
 * block of exactly that length. Neither may crash, hang, read past the bytes given or leak.
 */
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "formula_code.h"
#include "formula_machine.h"
#include "formula_value.h"
#include "pcformula.h"
#include "pcmem.h"

using namespace ipellum::formula;

namespace {

class MemoryNote : public FormulaNote {
public:
    MemoryNote()
    {
        items["SUBJECT"] = ValueToStored(Value::Text("Hello World"));
        items["NAMES"] = ValueToStored(Value::TextList({"a", "b", "c"}));
        items["PRICES"] = ValueToStored(Value::NumberList({1, 2.5, -3}));
    }
    bool IsNote() const override { return true; }
    bool GetItem(std::string_view name, std::string* value) const override
    {
        auto found = items.find(UpperName(name));
        if (found == items.end())
            return false;
        *value = found->second;
        return true;
    }
    STATUS SetItem(std::string_view name, std::string_view value) override
    {
        items[UpperName(name)] = std::string(value);
        return NOERROR;
    }
    STATUS DeleteItem(std::string_view name) override
    {
        items.erase(UpperName(name));
        return NOERROR;
    }
    bool GetEnvironment(std::string_view name, std::string* value) const override
    {
        auto found = environment.find(std::string(name));
        if (found == environment.end())
            return false;
        *value = found->second;
        return true;
    }
    STATUS SetEnvironment(std::string_view name, std::string_view value) override
    {
        environment[std::string(name)] = std::string(value);
        return NOERROR;
    }
    std::string UserName() const override { return "CN=Fuzz/O=Test"; }

private:
    std::map<std::string, std::string> items;
    std::map<std::string, std::string> environment;
};

/* Starts and reads back code of exactly `length` bytes; runs it when it starts. */
void StartBounded(const char* code, size_t length)
{
    std::unique_ptr<char[]> exact(new char[length ? length : 1]);
    std::memcpy(exact.get(), code, length);
    MEMHANDLE text = NULLHANDLE;
    if (PcFormulaCodeToTextLength(exact.get(), (DWORD)length, FALSE, &text, nullptr) == NOERROR)
        PcMemFree(text);
    HCOMPUTE compute = 0;
    if (PcComputeStartLength(0, exact.get(), (DWORD)length, &compute) == NOERROR) {
        MemoryNote note;
        MEMHANDLE result = NULLHANDLE;
        if (ComputeEvaluateOn(compute, note, &result, nullptr, nullptr, nullptr, nullptr) == NOERROR)
            PcMemFree(result);
        PcComputeStop(compute);
    }
}

/* The compiled code cut short and with one byte changed, at places the input chooses. */
void DamageCode(const char* code, size_t length, const uint8_t* data, size_t size)
{
    if (length == 0 || size == 0)
        return;
    size_t cut = (data[0] | (size > 1 ? data[1] << 8 : 0)) % length;
    StartBounded(code, cut);
    std::string altered(code, length);
    size_t at = (size > 2 ? data[2] | (size > 3 ? data[3] << 8 : 0) : 0) % length;
    altered[at] = (char)(altered[at] ^ (size > 4 && data[4] ? data[4] : 0x80));
    StartBounded(altered.data(), altered.size());
}

void EvaluateText(const uint8_t* data, size_t size)
{
    if (size > 0xFFFF)
        return;
    MEMHANDLE code = NULLHANDLE;
    STATUS compileStatus = 0;
    if (PcFormulaCompile(nullptr, 0, reinterpret_cast<const char*>(data), (WORD)size, &code, nullptr,
                         &compileStatus, nullptr, nullptr, nullptr, nullptr) != NOERROR)
        return;
    void* p = PcMemLock(code);
    MEMHANDLE text = NULLHANDLE;
    if (PcFormulaCodeToText(p, FALSE, &text, nullptr) == NOERROR)
        PcMemFree(text);
    HCOMPUTE compute = 0;
    if (PcComputeStart(0, p, &compute) == NOERROR) {
        MemoryNote note;
        MEMHANDLE result = NULLHANDLE;
        if (ComputeEvaluateOn(compute, note, &result, nullptr, nullptr, nullptr, nullptr) == NOERROR)
            PcMemFree(result);
        PcComputeStop(compute);
    }
    DamageCode(static_cast<const char*>(p), PcMemSize(code), data, size);
    PcMemUnlock(code);
    PcMemFree(code);
}

void EvaluateCode(const uint8_t* data, size_t size)
{
    Program program;
    if (!DecodeProgram(data, size, &program))
        return;
    MemoryNote note;
    Outcome outcome = Evaluate(program, note);
    (void)ValueToStored(outcome.result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the road, so that one corpus covers both.
    if (data[0] & 1)
        EvaluateText(data + 1, size - 1);
    else
        EvaluateCode(data + 1, size - 1);
    return 0;
}
