#ifndef LINEWRIGHT_FRAME_WRITE_BEHIND_H
#define LINEWRIGHT_FRAME_WRITE_BEHIND_H

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

#include "frame/byte_sink.h"

namespace linewright {

/// Writes the result behind the pass: a full buffer goes to a thread of its
/// own, which writes the buffers in order, while the pass goes on in the
/// next free one of a small ring. After the first failed write no later
/// buffer is written, and the failure is thrown to the pass at its next
/// hand-over or drain, and told at once to whoever asked (the pass may be
/// waiting for input that never comes).
class WriteBehind final : public BlockOutlet {
public:
  static constexpr std::size_t most_blocks = 8;

  /// `memory` holds depth * block bytes and must outlive the stage.
  WriteBehind(Writer& writer, std::span<std::uint8_t> memory, std::size_t block, std::size_t depth);
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  /// Stops the thread and joins it; buffers it has not written by then are
  /// left unwritten (drain first to have them written).
  ~WriteBehind() override;

  /// Starts the thread; false when it cannot be started.
  bool start();

  /// Has `told(error)` called, on the writing thread, when a write fails.
  /// Before start().
  void tell_failure(std::function<void(std::exception_ptr)> told) { told_ = std::move(told); }

  std::span<std::uint8_t> first_buffer() override { return buffer(0); }
  std::span<std::uint8_t> hand_over(std::size_t size) override;
  void drain() override;

private:
  void write_blocks();
  std::span<std::uint8_t> buffer(std::uint64_t number) {
    return memory_.subspan((number % depth_) * block_, block_);
  }

  Writer& writer_;
  std::span<std::uint8_t> memory_;
  std::size_t block_;
  std::size_t depth_;
  std::function<void(std::exception_ptr)> told_;
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable handed_over_; // a buffer came, or stop
  std::condition_variable written_;     // a buffer went out
  std::array<std::size_t, most_blocks> sizes_{};
  std::uint64_t handed_ = 0; // buffers handed over
  std::uint64_t done_ = 0;   // buffers written, or passed over after a failure
  std::exception_ptr error_; // the first failed write
  bool stopping_ = false;
};

} // namespace linewright

#endif
