#pragma once

#include <cstdint>
#include <string>

namespace vesk {

// The host's middleware client: sends one request packet to the back office and waits for its
// answer. Used from the user-interface thread only; a request blocks until the answer arrives or
// the wait ends.
//
// After Get, ReturnCode() tells the outcome:
//   -1   nothing came back (refused or lost connection, time-out); ErrorText() says why in GBK
//        Chinese, and the next Put connects again;
//   <= 0 success (other than -1); AnswerBuffer() holds the encoded answer packet;
//   > 0  the back office refused; the answer's section 0 row 0 holds error_info (and error_no).
class TCommClient {
  public:
    virtual ~TCommClient() = default;

    // Short form: routing word, function number, encoded request, flag (the module passes 5).
    virtual void Put(std::uint16_t routing, std::uint16_t function, const char* buffer, int length,
                     int flag) = 0;
    // Long form: routing word, function number, the function number again as 32 bits, encoded
    // request, send time value (20 or 60).
    virtual void Put(std::uint16_t routing, std::uint16_t function, std::int32_t function32,
                     const char* buffer, int length, int sendTime) = 0;
    // Waits up to `seconds` for the answer of the last Put; returns ReturnCode().
    virtual int Get(int seconds) = 0;

    virtual int AnswerFunction() const = 0;
    virtual int ReturnCode() const = 0;
    virtual const char* AnswerBuffer() const = 0;
    virtual int AnswerLength() const = 0;
    // Zero-terminated GBK text; meaningful when ReturnCode() is -1.
    virtual const char* ErrorText() const = 0;
};

}  // namespace vesk
