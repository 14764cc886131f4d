/*
 * Keeps a column's rows in one malloc block that Reserve grows, a move hands on and Release gives
 * away, so that one owner at a time has to free it.
 */
#include "Column.h"

#include <cstdlib>
#include <utility>

namespace travik_columns {

Column::Column(std::string name, Element element, size_t width)
    : name_(std::move(name)), element_(element), width_(width),
      rowBytes_(SizeOf(element) * width) {}

Column::Column(Column&& other) noexcept
    : name_(std::move(other.name_)), element_(other.element_), width_(other.width_),
      rowBytes_(other.rowBytes_), data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)) {}

Column::~Column() {
    std::free(data_);
}

bool Column::Reserve(size_t rows) {
    if (rows <= capacity_) return true;
    // Keeps rows * rowBytes_ from wrapping to a small size; rowBytes_ divides here, so width must
    // not be 0.
    if (rows > SIZE_MAX / rowBytes_) return false;
    // realloc of large blocks remaps pages instead of copying them, and pages
    // never written take no memory: growing does not double the footprint.
    void* grown = std::realloc(data_, rows * rowBytes_);
    // After a failed realloc the old block, its rows and capacity_ are still valid.
    if (grown == nullptr) return false;
    data_ = static_cast<uint8_t*>(grown);
    capacity_ = rows;
    return true;
}

uint8_t* Column::Release(size_t rows) {
    uint8_t* data = std::exchange(data_, nullptr);
    capacity_ = 0;
    // Even an empty column returns a real block, so null means that malloc failed.
    if (data == nullptr) return static_cast<uint8_t*>(std::malloc(1));
    if (rows == 0) {
        std::free(data);
        return static_cast<uint8_t*>(std::malloc(1));
    }
    void* trimmed = std::realloc(data, rows * rowBytes_);
    return static_cast<uint8_t*>(trimmed != nullptr ? trimmed : data);
}

}  // namespace travik_columns
