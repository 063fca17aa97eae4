#ifndef LINEWRIGHT_TARVIN_TEMPORARY_FILE_SPILL_H
#define LINEWRIGHT_TARVIN_TEMPORARY_FILE_SPILL_H

#include <cstdio>

#include "tarvin/field_buffer.h"

namespace linewright {

/// A spill in an anonymous temporary file, made the first time a field
/// does not fit in memory and gone when the run ends.
class TemporaryFileSpill final : public Spill {
public:
  TemporaryFileSpill() = default;
  TemporaryFileSpill(const TemporaryFileSpill&) = delete;
  TemporaryFileSpill& operator=(const TemporaryFileSpill&) = delete;
  ~TemporaryFileSpill() override;

  void append(const std::uint8_t* bytes, std::size_t size) override;
  void rewind() override;
  std::size_t read(std::uint8_t* buffer, std::size_t size) override;
  void clear() override;

private:
  std::FILE* file_ = nullptr;
  unsigned long long size_ = 0;
  unsigned long long read_ = 0;
};

} // namespace linewright

#endif
