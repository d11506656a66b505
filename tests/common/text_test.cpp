#include "common/text.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(TextTest, ConvertsBetweenUtf8AndGbk) {
    EXPECT_EQ(Gbk("转换任务"), std::string("\xD7\xAA\xBB\xBB\xC8\xCE\xCE\xF1"));
    EXPECT_EQ(Utf8(Gbk("系统未初始化！")), "系统未初始化！");
    EXPECT_EQ(Gbk("abc 123"), "abc 123");
    EXPECT_EQ("证券"_gbk, Gbk("证券"));
}

TEST(TextTest, InvalidSequencesBecomeQuestionMarksAndNeverStopTheConversion) {
    EXPECT_EQ(Utf8(std::string("a\xFF") + "b"), "a?b");
    EXPECT_EQ(Utf8(std::string("ab\xD7")), "ab?");  // lead byte cut off at the end
    EXPECT_EQ(Gbk("x\xC3"), "x?");                  // truncated UTF-8
    EXPECT_EQ(Gbk("😀"), "????");                   // no GBK form: each byte replaced
}

}  // namespace
}  // namespace vesk
