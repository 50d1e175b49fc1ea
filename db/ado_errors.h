// The errors the access layer raises itself, with ADO's numbers and the texts ADO shows on a
// Simplified Chinese system.
//
// Errors that come from the driver or the server carry platform's provider numbers and the
// provider's own text instead (odbc_call.h).
#pragma once

namespace db {

// ADO's own HRESULTs (0x800A0000 + the classic error number), as signed 32-bit numbers.
inline constexpr long kAdErrInvalidArgument = -2146825287;   // 3001
inline constexpr long kAdErrNoCurrentRecord = -2146825267;   // 3021
inline constexpr long kAdErrFeatureNotAvailable = -2146825037;  // 3251
inline constexpr long kAdErrItemNotFound = -2146825023;      // 3265
inline constexpr long kAdErrObjectClosed = -2146824584;      // 3704
inline constexpr long kAdErrObjectOpen = -2146824583;        // 3705
inline constexpr long kAdErrProviderNotFound = -2146824582;  // 3706
inline constexpr long kAdErrInvalidConnection = -2146824579;  // 3709
// OLE DB's DB_E_BADINITSTRING (0x80040E73): the connection string is not well formed.
inline constexpr long kErrBadInitString = -2147217805;

inline constexpr const char* kTextInvalidArgument =
    "参数类型不正确，或不在可以接受的范围之内，或与其他参数冲突。";
inline constexpr const char* kTextNoCurrentRecord =
    "BOF 或 EOF 中有一个是“真”，或者当前的记录已被删除，所需的操作要求一个当前的记录。";
inline constexpr const char* kTextFeatureNotAvailable = "对象或提供者不能执行所需的操作。";
inline constexpr const char* kTextItemNotFound = "在对应所需名称或序数的集合中，未找到项目。";
inline constexpr const char* kTextObjectClosed = "对象关闭时，不允许操作。";
inline constexpr const char* kTextObjectOpen = "对象打开时，不允许操作。";
inline constexpr const char* kTextProviderNotFound = "未找到提供程序。该程序可能未正确安装。";
inline constexpr const char* kTextInvalidConnection =
    "连接无法用于执行此操作。在此上下文中它可能已被关闭或无效。";
inline constexpr const char* kTextBadInitString = "初始化字符串的格式不符合 OLE DB 规范。";

}  // namespace db
