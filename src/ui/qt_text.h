#pragma once

#include <QString>

#include <string>

#include "common/text.h"

// The core speaks GBK; Qt speaks UTF-16. These are the only crossings between the two.
namespace vesk::ui {

inline QString FromGbk(const std::string& gbk) {
    return QString::fromStdString(Utf8(gbk));
}

inline std::string ToGbk(const QString& text) {
    return Gbk(text.toStdString());
}

}  // namespace vesk::ui
