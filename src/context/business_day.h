#pragma once

#include <cstdint>
#include <optional>

// A scheduler stays open for weeks, while the back office moves to a new business day every
// evening. What the login load cached (system information, dictionaries, stock codes) describes
// the day it was loaded on: a file of the next day is refused as not yesterday's and a security
// added today is unknown. The business day follows the back office's date and loads the caches
// again when it moved.
namespace vesk {

class TBusinessDay {
  public:
    // The caches count as loaded for the business date the host's system information holds now,
    // when it was read; otherwise for the date the first Follow reads.
    TBusinessDay();

    // Reads the host's system information again. When its business date differs from the one
    // the caches were loaded for, loads the caches again and returns the new date; nullopt when
    // the date is unchanged or seen for the first time. Throws Error with the back office's text
    // when the read or a load fails; the next call tries again.
    std::optional<std::int32_t> Follow();

  private:
    std::optional<std::int32_t> loadedFor_;
};

// Loads the host's caches again from the back office: the dictionary, entrust directions, stock
// types, exchanges and integer dictionary that were loaded before, and every security. The stock
// codes are replaced only once all were read. Throws Error when a load fails.
void ReloadHostCaches();

}  // namespace vesk
