// Stands in for the report box: records every report and answers Ignore.
#pragma once
#include "audio/mp3_report.h"

#include <string>
#include <vector>

struct CapturedReport {
    int line;
    std::string expression;
    std::string text;
};

// The static inside an inline function gives the whole program one list. It keeps growing until a
// test clears it.
inline std::vector<CapturedReport>& captured_reports()
{
    static std::vector<CapturedReport> reports;
    return reports;
}

inline ReportAnswer capture_and_ignore(const char* text, const char*)
{
    std::string t = text;
    // Line -1 and an empty expression remain when the text lacks those parts.
    CapturedReport r{-1, "", t};
    auto line_at = t.find("\nLine: ");
    if (line_at != std::string::npos)
        r.line = std::stoi(t.substr(line_at + 7));
    auto expr_at = t.find("\n\nExpression: ");
    if (expr_at != std::string::npos) {
        // 14 is the length of the marker. The expression runs to the next blank line, or to the
        // end of the text.
        auto start = expr_at + 14;
        r.expression = t.substr(start, t.find("\n\n", start) - start);
    }
    captured_reports().push_back(r);
    return ReportAnswer::ignore;
}

inline std::vector<int> captured_lines()
{
    std::vector<int> lines;
    for (auto& r : captured_reports())
        lines.push_back(r.line);
    return lines;
}
