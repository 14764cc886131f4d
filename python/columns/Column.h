// A column of a frame table: one typed array that grows by whole rows and
// whose memory is handed to Python without a copy when the read is done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace travik_columns {

// The element types, as the buffer protocol names them.
enum class Element : char {
    Int64 = 'q',
    UInt64 = 'Q',
    UInt32 = 'I',
    UInt16 = 'H',
    UInt8 = 'B',
    Bool = '?',
};

constexpr size_t SizeOf(Element element) {
    switch (element) {
        case Element::Int64:
        case Element::UInt64: return 8;
        case Element::UInt32: return 4;
        case Element::UInt16: return 2;
        case Element::UInt8:
        case Element::Bool: return 1;
    }
    return 1;
}

class Column {
public:
    // width: elements per row (8 or 64 for the data bytes of a frame, else 1).
    Column(std::string name, Element element, size_t width);
    Column(Column&& other) noexcept;
    Column(const Column&) = delete;
    Column& operator=(const Column&) = delete;
    Column& operator=(Column&&) = delete;
    ~Column();

    // Room for rows up to `rows` in all; false when no memory is left.
    bool Reserve(size_t rows);
    uint8_t* Row(size_t row) { return data_ + row * rowBytes_; }
    const uint8_t* Row(size_t row) const { return data_ + row * rowBytes_; }
    uint8_t* data() { return data_; }

    // Gives up the memory of the first `rows` rows, trimmed to them; the
    // caller frees it with std::free. The column is empty afterwards.
    uint8_t* Release(size_t rows);

    const std::string& name() const { return name_; }
    Element element() const { return element_; }
    size_t width() const { return width_; }

private:
    std::string name_;
    Element element_;
    size_t width_;
    size_t rowBytes_;
    uint8_t* data_ = nullptr;
    size_t capacity_ = 0;  // rows
};

}  // namespace travik_columns
