/*
 * Renders task statuses as tab-separated text, as a JSON array or as Prometheus gauge families,
 * and renders a run history as a grid of day marks. Each printer makes one pass over its input,
 * writes straight to the stream and flushes at the end. Local helpers escape strings for JSON and
 * for Prometheus labels, format local moments as ISO 8601 without a zone, and print each family's
 * HELP and TYPE lines. Codes and names pass through Utf8 before escaping, so the escapers work
 * byte by byte on UTF-8.
 */
#include "runner/status_output.h"

#include <cstdio>
#include <ostream>
#include <string>

#include "common/strutils.h"
#include "common/text.h"

namespace vesk::runner {
namespace {

std::string JsonText(const std::string& utf8) {
    std::string text = "\"";
    for (const char c : utf8) {
        switch (c) {
            case '"':
                text += "\\\"";
                break;
            case '\\':
                text += "\\\\";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\r':
                text += "\\r";
                break;
            case '\t':
                text += "\\t";
                break;
            default:
                // The cast keeps bytes of 0x80 and above, which are negative where char is signed,
                // out of this branch.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    // Eight bytes hold the backslash, the u, four hex digits and the terminator.
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    text += escaped;
                } else {
                    text.push_back(c);
                }
        }
    }
    return text + "\"";
}

// A local moment as ISO 8601 without a zone: the times of the program folder's machine.
std::string IsoMoment(DateTime moment) {
    // Splits the packed numbers with /10000, /100%100 and %100. Example: time 93005 gives
    // 09:30:05.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", moment.date / 10000,
                  moment.date / 100 % 100, moment.date % 100, moment.time / 10000,
                  moment.time / 100 % 100, moment.time % 100);
    return text;
}

// An absent moment becomes the bare JSON literal null, not a quoted string.
std::string JsonMoment(const std::optional<DateTime>& moment) {
    return moment ? JsonText(IsoMoment(*moment)) : "null";
}

// Escapes only the backslash, the double quote and the newline, which are the characters the
// exposition format requires escaping in label values. Every other byte passes through unchanged.
std::string PrometheusLabel(const std::string& utf8) {
    std::string text;
    for (const char c : utf8) {
        if (c == '\\') {
            text += "\\\\";
        } else if (c == '"') {
            text += "\\\"";
        } else if (c == '\n') {
            text += "\\n";
        } else {
            text.push_back(c);
        }
    }
    return text;
}

// Name and help text of one metric family; every family printed here is declared a gauge.
struct Family {
    const char* name;
    const char* help;
};

void PrintFamily(const Family& family, std::ostream& out) {
    out << "# HELP " << family.name << ' ' << family.help << '\n'
        << "# TYPE " << family.name << " gauge\n";
}

// Every sample of a task carries the same code and name labels, so its samples can be joined
// across families.
std::string TaskLabels(const TaskStatus& task) {
    return "code=\"" + PrometheusLabel(Utf8(task.code)) + "\",name=\"" +
           PrometheusLabel(Utf8(task.name)) + "\"";
}

const char* DayMark(DayResult result) {
    switch (result) {
        case DayResult::Succeeded:
            return "✓";
        case DayResult::Failed:
            return "✗";
        case DayResult::Stopped:
            return "■";
        case DayResult::NoRun:
            return "·";
    }
    // Reached only for a value outside the four listed cases.
    return "?";
}

}  // namespace

// Writes five tab-separated columns per task, starting with the name; the code is not printed.
void PrintStatusText(const std::vector<TaskStatus>& tasks, std::ostream& out) {
    for (const auto& task : tasks) {
        out << Utf8(task.name) << '\t' << Utf8(NextRunText(task.next)) << '\t'
            << Utf8(LastRunText(task)) << '\t' << Utf8(LastResultText(task)) << '\t'
            << Utf8(ProcessedVersionText(task)) << '\n';
    }
    out.flush();
}

void PrintStatusJson(const std::vector<TaskStatus>& tasks, std::ostream& out) {
    out << "[";
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const auto& task = tasks[i];
        // A comma and newline go before every object except the first. Empty input prints [] and
        // one task prints [, the object on its own indented line, then ].
        out << (i ? ",\n " : "\n ") << "{\"code\": " << JsonText(Utf8(task.code))
            << ", \"name\": " << JsonText(Utf8(task.name)) << ", \"execType\": " << task.execType
            << ", \"next\": " << JsonText(Utf8(NextRunText(task.next)))
            << ", \"nextState\": " << JsonText(NextRunKindName(task.next.kind)) << ", \"nextAt\": "
            << (task.next.HasTime() ? JsonText(IsoMoment(task.next.at)) : "null")
            << ", \"lastRun\": " << JsonMoment(task.lastRun) << ", \"lastResult\": "
            << (task.lastRun ? JsonText(RunResultName(task.lastResult)) : "null")
            << ", \"lastResultText\": " << JsonText(Utf8(LastResultText(task)))
            << ", \"rowsOk\": " << (task.counts ? std::to_string(task.counts->succeeded) : "null")
            << ", \"rowsFailed\": " << (task.counts ? std::to_string(task.counts->failed) : "null")
            << ", \"lastSuccess\": " << JsonMoment(task.lastSuccess) << ", \"fileVersion\": ";
        // fileVersion is an object only when processedAt is set; its size can still be null inside
        // it.
        if (task.processedAt) {
            out << "{\"modified\": " << JsonText(IsoMoment(*task.processedAt)) << ", \"size\": "
                << (task.processedSize ? std::to_string(*task.processedSize) : "null") << "}";
        } else {
            out << "null";
        }
        out << "}";
    }
    out << (tasks.empty() ? "]\n" : "\n]\n");
    out.flush();
}

// Each family's HELP and TYPE lines are printed even when no task has a sample. A task that lacks
// a value is left out rather than given a zero.
void PrintStatusPrometheus(const std::vector<TaskStatus>& tasks, std::ostream& out) {
    PrintFamily(
        {"vesk_task_last_run_timestamp_seconds", "Unix time at which the task's last run began."},
        out);
    for (const auto& task : tasks) {
        if (task.lastRun) {
            out << "vesk_task_last_run_timestamp_seconds{" << TaskLabels(task) << "} "
                << UnixSeconds(*task.lastRun) << '\n';
        }
    }
    PrintFamily({"vesk_task_last_success_timestamp_seconds",
                 "Unix time at which the task's last successful run began."},
                out);
    for (const auto& task : tasks) {
        if (task.lastSuccess) {
            out << "vesk_task_last_success_timestamp_seconds{" << TaskLabels(task) << "} "
                << UnixSeconds(*task.lastSuccess) << '\n';
        }
    }
    PrintFamily({"vesk_task_last_result",
                 "Result of the task's last run: 1 for the result it had, 0 for the others."},
                out);
    for (const auto& task : tasks) {
        if (!task.lastRun) {
            continue;
        }
        // Three samples per task that has run. The one matching lastResult is 1 and the others are
        // 0; if lastResult matches none of the three, all are 0.
        for (const RunResult result :
             {RunResult::Succeeded, RunResult::Failed, RunResult::Stopped}) {
            out << "vesk_task_last_result{" << TaskLabels(task) << ",result=\""
                << RunResultName(result) << "\"} " << (task.lastResult == result ? 1 : 0) << '\n';
        }
    }
    const Family rows[] = {
        {"vesk_task_rows_ok", "Rows the task's last run handled successfully."},
        {"vesk_task_rows_failed", "Rows the task's last run rejected."},
    };
    for (const auto& family : rows) {
        PrintFamily(family, out);
        for (const auto& task : tasks) {
            if (task.counts) {
                // The family is told apart by address: the first entry of rows prints succeeded
                // and the second prints failed, so reordering rows swaps the figures.
                const bool ok = &family == &rows[0];
                out << family.name << '{' << TaskLabels(task) << "} "
                    << (ok ? task.counts->succeeded : task.counts->failed) << '\n';
            }
        }
    }
    PrintFamily({"vesk_task_next_run_timestamp_seconds",
                 "Unix time at which the scheduler runs the task next (a timed task, or a retry)."},
                out);
    for (const auto& task : tasks) {
        if (task.next.HasTime()) {
            out << "vesk_task_next_run_timestamp_seconds{" << TaskLabels(task) << "} "
                << UnixSeconds(task.next.at) << '\n';
        }
    }
    out.flush();
}

void PrintHistory(const TRunHistory& history, std::ostream& out) {
    const auto& days = history.Days();
    // The range and legend line appears only when the history has days.
    if (!days.empty()) {
        out << DateIntToStr(days.front()) << " .. " << DateIntToStr(days.back())
            << "   ✓ 成功  ✗ 错误  ■ 已停止  · 未运行\n";
    }
    for (const int day : days) {
        char column[8];
        // Day % 100 takes the last two digits of the day value, which is the day of month for a
        // YYYYMMDD value. Padding to width 3 puts each mark, printed as two spaces and one
        // character, under the last digit: day 5 prints "  5" above "  ✓".
        std::snprintf(column, sizeof column, "%3d", day % 100);
        out << column;
    }
    out << '\n';
    for (std::size_t task = 0; task < history.Tasks().size(); ++task) {
        for (std::size_t day = 0; day < days.size(); ++day) {
            out << "  " << DayMark(history.Cell(task, day));
        }
        // The task's name closes its row, after all the day marks.
        out << "  " << Utf8(history.Tasks()[task].name) << '\n';
    }
    out.flush();
}

}  // namespace vesk::runner
