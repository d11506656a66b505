#include <gtest/gtest.h>

#include <optional>

#include "context/reference_data.h"

namespace vesk {
namespace {

TEST(CodePrefixIdTest, ChoosesTheConfigurationByExchangeAndMoneyMarketFund) {
    struct Case {
        const char* exchange;
        std::optional<std::int32_t> otherSecurity;
        std::optional<std::int32_t> moneyMarketFund;
    };
    const Case cases[] = {
        {"3", 1008, 1008},                   // interbank: bonds only
        {"4", 1004, 1005},                   // funds off exchange
        {"6", 1010, 1011},                   // funds at the fund registrar
        {"1", std::nullopt, std::nullopt},   // listed securities carry none
        {"0", std::nullopt, std::nullopt},   // nor "0", which share capital rows give funds
        {"", std::nullopt, std::nullopt},    // or an empty one
        {"66", std::nullopt, std::nullopt},  // or a longer text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exchange);
        EXPECT_EQ(CodePrefixId(c.exchange, false), c.otherSecurity);
        EXPECT_EQ(CodePrefixId(c.exchange, true), c.moneyMarketFund);
    }
}

}  // namespace
}  // namespace vesk
