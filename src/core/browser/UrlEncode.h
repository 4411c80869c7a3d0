#pragma once

#include <string>
#include <string_view>

namespace quorvane::browser {

// Every byte of the UTF-8 form of a GBK text as "%XX" (upper-case hex):
// "A1" gives "%41%31", "题" gives "%E9%A2%98".
std::string UrlEncodeUtf8(std::string_view gbk);

// The search engine's result page for a GBK question: the engine's address,
// "/s?ie=utf-8&wd=" and the encoded question.
std::string AnswerSearchAddress(std::string_view searchEngine, std::string_view questionGbk);

}  // namespace quorvane::browser
