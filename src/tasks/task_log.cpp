#include "tasks/task_log.h"

#include "common/strutils.h"
#include "common/text.h"

namespace vesk {

std::string LogTypeText(int type) {
    switch (type) {
        case kLogNote:
            return "提示"_gbk;
        case kLogError:
            return "错误"_gbk;
        case kLogAction:
            return "操作"_gbk;
        default:
            return {};
    }
}

void TTaskLog::AddLog(const std::string& text, int type) {
    lines_.push_back({TimeIntToStr(NowAsTimeInt()), LogTypeText(type), text});
    if (type == kLogError) {
        ++errors_;
    }
    if (listener_) {
        listener_(lines_.back());
    }
}

}  // namespace vesk
