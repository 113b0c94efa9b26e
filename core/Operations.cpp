/*
 * Keeps the operation table in one function-local static vector, replaced whole by
 * SetOperationTable; lookups return the first row with a matching code, and pointers to rows last
 * only until the next replacement.
 */
#include "core/Operations.h"

#include <cstring>

namespace {
std::vector<Operation>& table()
{
    static std::vector<Operation> rows;
    return rows;
}
} // namespace

void SetOperationTable(std::vector<Operation> rows)
{
    table() = std::move(rows);
}

const std::vector<Operation>& OperationTable()
{
    return table();
}

const Operation* FindOperation(int code)
{
    for (const Operation& row : table())
        if (row.code == code)
            return &row;
    return nullptr;
}

bool OperationServes(int code, char letter)
{
    const Operation* row = FindOperation(code);
    // The '\0' test is needed because strchr finds a string's terminator, so without it every row
    // would seem to serve the null letter.
    return row && letter != '\0' && std::strchr(row->replies, letter) != nullptr;
}
