// A day of quotes: a recorded price path of any number of products, read from CSV and replayed into a run as
// quote events, and written back as CSV. docs/MARKET.md is the format for users; in short, one quote a row:
//
//   time,product,price,volume                    (an optional header)
//   # a comment
//   09:00:00,2330.TW,1050,20                     (a local time on the run's start date)
//   2024-03-05 09:00:01,2317.TW,150.5            (a local date and time; the volume may be left out)
//   12,2330.TW,1055,3                            (a market second, counted from the run's start)
//
// The rows are in time order over the whole file, from the run's start on. A price lies on the product's
// decimals and tick grid; a volume is the lots traded at the price, a whole number from 1.
#pragma once

#include "order/Scenario.h"

#include "fw/Platform.h"

#include <string>
#include <vector>

// The quote events of strText, a day whose run starts at tStart (market second 0), in file order; each
// event's strWhere is "NAME line N". False with the first problem, "NAME line N: what is wrong" (or
// "NAME: ..." for the file as a whole), and no events.
bool ParseQuoteDay(const std::string& strText, const std::string& strName, FwTime64 tStart,
                   std::vector<CSimEvent>* pEvents, std::string* pError);
// The same from the file at strPath; false with "cannot read quotes file PATH: REASON" when it cannot be
// read.
bool LoadQuoteDay(const std::string& strPath, FwTime64 tStart, std::vector<CSimEvent>* pEvents,
                  std::string* pError);

// The quote events of a day (in time order) as the CSV that ParseQuoteDay reads back into the same events:
// a header, then each quote's local time (HH:MM:SS on tStart's date, else the date and time), product, price
// with the product's decimals and, when given, volume.
std::string QuoteDayText(const std::vector<CSimEvent>& events, FwTime64 tStart);
