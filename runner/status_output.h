#pragma once

#include <iosfwd>
#include <vector>

#include "tasks/run_history.h"
#include "tasks/task_status.h"

// How the runner prints the tasks' status and run history, for people and for monitoring.
// Text is UTF-8.
namespace vesk::runner {

// One line per task: code, name, 下次执行, 上次执行, 上次结果, file version, tab-separated.
void PrintStatusText(const std::vector<TaskStatus>& tasks, std::ostream& out);
// A JSON array with one object per task.
void PrintStatusJson(const std::vector<TaskStatus>& tasks, std::ostream& out);
// Prometheus text exposition format: one family per figure, samples labelled by task.
void PrintStatusPrometheus(const std::vector<TaskStatus>& tasks, std::ostream& out);

// One row per task, one column per day: ✓ 成功, ✗ 错误, ■ 已停止, · no run.
void PrintHistory(const TRunHistory& history, std::ostream& out);

}  // namespace vesk::runner
