// libFuzzer target over the packet decoder: any input either decodes or throws vesk::Error, and
// a decoded packet can be read back and encoded again. Built and run by scripts/fuzz-packets,
// never by the test build.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/error.h"
#include "middleware/packet.h"

static std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vesk::TUnpack unpack;
    try {
        unpack.Open(reinterpret_cast<const char*>(data), static_cast<int>(size));
    } catch (const vesk::Error&) {
        return 0;
    }
    // Everything that decoded must read, and re-encode to the same bytes (when field names are
    // unique, since a name finds its first field).
    vesk::TPack pack;
    bool uniqueNames = true;
    for (int s = 0; s < unpack.SectionCount(); ++s) {
        vesk::TUnpackSection& section = unpack.GetSection(s);
        const auto& fields = section.Fields();
        vesk::TPackSection& out = pack.GetSection(s);
        out.SetRange(static_cast<int>(fields.size()), section.RowCount());
        for (const std::string& field : fields) {
            out.AddField(field);
        }
        for (std::size_t a = 0; a < fields.size(); ++a) {
            for (std::size_t b = a + 1; b < fields.size(); ++b) {
                uniqueNames = uniqueNames && Lower(fields[a]) != Lower(fields[b]);
            }
        }
        for (section.First(); !section.Eof(); section.Next()) {
            for (const std::string& field : fields) {
                const vesk::TUnpackField value = section.FieldByName(field);
                (void)value.GetAsString();
                (void)value.GetAsInteger();
                (void)value.GetAsFloat();
                out.AddValue(value.Value());
            }
        }
    }
    if (!uniqueNames) {
        return 0;
    }
    const std::string& again = pack.EncodedBytes();
    if (again.size() != size || again.compare(0, size, reinterpret_cast<const char*>(data), size)) {
        std::abort();  // decoding and encoding disagree
    }
    return 0;
}
