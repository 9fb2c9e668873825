// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/HtmlBounds.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brisklet {

namespace {

// The elements whose tree-building rules matter here; every other name is an ordinary,
// inline element (emitted as span).
enum class Tag : unsigned char {
    // Count comes last and sizes the per-tag arrays indexed by Tag. B stands apart from Formatting
    // because a b start tag ends SVG or MathML content, while a, em and the like are matched there
    // by name.
    Other, Address, Applet, Area, Article, Aside, B, Base, Basefont, Bgsound, Blockquote, Body, Br,
    Button, Caption, Center, Col, Colgroup, Dd, Details, Dialog, Dir, Div, Dl, Dt, Embed, Fieldset,
    Figcaption, Figure, Footer, Form, Formatting, Frame, Frameset, H1, H2, H3, H4, H5, H6, Head, Header,
    Hgroup, Hr, Html, Iframe, Image, Img, Input, Keygen, Li, Link, Listing, Main, Marquee, Math, Menu,
    Meta, Nav, Noembed, Noframes, Noscript, Object, Ol, Optgroup, Option, P, Param, Plaintext, Pre,
    Script, Search, Section, Select, Source, Style, Summary, Svg, Table, Tbody, Td, Template, Textarea,
    Tfoot, Th, Thead, Title, Tr, Track, Ul, Wbr, Xmp,
    Count
};

struct Known {
    std::string_view name;
    Tag tag;
};

// Names are lower case, and they are matched against the parsed name, which parseTag lowers.
constexpr Known kKnown[] = {
    {"address", Tag::Address}, {"applet", Tag::Applet}, {"area", Tag::Area}, {"article", Tag::Article},
    {"aside", Tag::Aside}, {"base", Tag::Base}, {"basefont", Tag::Basefont}, {"bgsound", Tag::Bgsound},
    {"blockquote", Tag::Blockquote}, {"body", Tag::Body}, {"br", Tag::Br}, {"button", Tag::Button},
    {"caption", Tag::Caption}, {"center", Tag::Center}, {"col", Tag::Col}, {"colgroup", Tag::Colgroup},
    {"dd", Tag::Dd}, {"details", Tag::Details}, {"dialog", Tag::Dialog}, {"dir", Tag::Dir}, {"div", Tag::Div},
    {"dl", Tag::Dl}, {"dt", Tag::Dt}, {"embed", Tag::Embed}, {"fieldset", Tag::Fieldset},
    {"figcaption", Tag::Figcaption}, {"figure", Tag::Figure}, {"footer", Tag::Footer}, {"form", Tag::Form},
    {"frame", Tag::Frame}, {"frameset", Tag::Frameset}, {"h1", Tag::H1}, {"h2", Tag::H2}, {"h3", Tag::H3},
    {"h4", Tag::H4}, {"h5", Tag::H5}, {"h6", Tag::H6}, {"head", Tag::Head}, {"header", Tag::Header},
    {"hgroup", Tag::Hgroup}, {"hr", Tag::Hr}, {"html", Tag::Html}, {"iframe", Tag::Iframe},
    {"image", Tag::Image}, {"img", Tag::Img}, {"input", Tag::Input}, {"keygen", Tag::Keygen}, {"li", Tag::Li},
    {"link", Tag::Link}, {"listing", Tag::Listing}, {"main", Tag::Main}, {"marquee", Tag::Marquee},
    {"math", Tag::Math}, {"menu", Tag::Menu}, {"meta", Tag::Meta}, {"nav", Tag::Nav},
    {"noembed", Tag::Noembed}, {"noframes", Tag::Noframes}, {"noscript", Tag::Noscript},
    {"object", Tag::Object}, {"ol", Tag::Ol}, {"optgroup", Tag::Optgroup}, {"option", Tag::Option},
    {"p", Tag::P}, {"param", Tag::Param}, {"plaintext", Tag::Plaintext}, {"pre", Tag::Pre},
    {"script", Tag::Script}, {"search", Tag::Search}, {"section", Tag::Section}, {"select", Tag::Select},
    {"source", Tag::Source}, {"style", Tag::Style}, {"summary", Tag::Summary}, {"svg", Tag::Svg},
    {"table", Tag::Table}, {"tbody", Tag::Tbody}, {"td", Tag::Td}, {"template", Tag::Template},
    {"textarea", Tag::Textarea}, {"tfoot", Tag::Tfoot}, {"th", Tag::Th}, {"thead", Tag::Thead},
    {"title", Tag::Title}, {"tr", Tag::Tr}, {"track", Tag::Track}, {"ul", Tag::Ul}, {"wbr", Tag::Wbr},
    {"xmp", Tag::Xmp},
    // Formatting elements: the parser reopens them after every block they were open across.
    {"a", Tag::Formatting}, {"b", Tag::B}, {"big", Tag::Formatting}, {"code", Tag::Formatting},
    {"em", Tag::Formatting}, {"font", Tag::Formatting}, {"i", Tag::Formatting}, {"nobr", Tag::Formatting},
    {"s", Tag::Formatting}, {"small", Tag::Formatting}, {"strike", Tag::Formatting},
    {"strong", Tag::Formatting}, {"tt", Tag::Formatting}, {"u", Tag::Formatting},
};

// The map is built once, at the first call. Its string_views point into the literals of kKnown,
// which live for the whole program. An unknown name such as "span" or "my-x" gives Other.
Tag tagOf(std::string_view name)
{
    static const std::unordered_map<std::string_view, Tag> byName = [] {
        std::unordered_map<std::string_view, Tag> map;
        for (const Known& known : kKnown)
            map.emplace(known.name, known.tag);
        return map;
    }();
    const auto found = byName.find(name);
    return found == byName.end() ? Tag::Other : found->second;
}

bool isOneOf(Tag tag, std::initializer_list<Tag> tags)
{
    for (const Tag t : tags) {
        if (t == tag)
            return true;
    }
    return false;
}

bool isFormatting(Tag tag)
{
    return tag == Tag::Formatting || tag == Tag::B;
}

// Void elements have no content. startTag writes just their start tag and never pushes them.
bool isVoid(Tag tag)
{
    return isOneOf(tag, {Tag::Area, Tag::Base, Tag::Basefont, Tag::Bgsound, Tag::Br, Tag::Col, Tag::Embed,
                         Tag::Frame, Tag::Hr, Tag::Image, Tag::Img, Tag::Input, Tag::Keygen, Tag::Link, Tag::Meta,
                         Tag::Param, Tag::Source, Tag::Track, Tag::Wbr});
}

// Elements whose content is text up to their end tag and never shows.
bool isHiddenRawText(Tag tag)
{
    return isOneOf(tag, {Tag::Script, Tag::Style, Tag::Title, Tag::Textarea, Tag::Iframe, Tag::Noembed,
                         Tag::Noframes, Tag::Noscript});
}

bool isHeading(Tag tag)
{
    return isOneOf(tag, {Tag::H1, Tag::H2, Tag::H3, Tag::H4, Tag::H5, Tag::H6});
}

// Start tags that end an open paragraph.
bool closesParagraph(Tag tag)
{
    // Before such a start tag, closeParagraph closes any p still in button scope.
    return isHeading(tag)
        || isOneOf(tag, {Tag::Address, Tag::Article, Tag::Aside, Tag::Blockquote, Tag::Center, Tag::Details,
                         Tag::Dialog, Tag::Dir, Tag::Div, Tag::Dl, Tag::Fieldset, Tag::Figcaption, Tag::Figure,
                         Tag::Footer, Tag::Header, Tag::Hgroup, Tag::Main, Tag::Menu, Tag::Nav, Tag::Ol, Tag::P,
                         Tag::Search, Tag::Section, Tag::Summary, Tag::Ul, Tag::Pre, Tag::Listing, Tag::Form,
                         Tag::Table, Tag::Hr, Tag::Li, Tag::Dd, Tag::Dt, Tag::Xmp, Tag::Plaintext});
}

// Where a search for an open element stops, as the parser's "in scope".
bool bordersScope(Tag tag)
{
    return isOneOf(tag, {Tag::Applet, Tag::Caption, Tag::Html, Tag::Table, Tag::Td, Tag::Th, Tag::Marquee,
                         Tag::Object, Tag::Template});
}


// The parser's "special" elements, less those handled before any search reaches them.
bool isSpecial(Tag tag)
{
    // This serves as the barrier in closeListItem and for end tags of ordinary and formatting
    // elements: a block of these kinds stops the search.
    return tag != Tag::Other && !isFormatting(tag) && tag != Tag::Svg && tag != Tag::Math && tag != Tag::Option
        && tag != Tag::Optgroup;
}

// Start tags that end SVG or MathML content and are then handled as HTML.
bool leavesForeignContent(Tag tag, std::string_view name)
{
    // The names here are matched as written, since several of them (span, sub, sup, var, ruby) map
    // to Other. The caller adds "font".
    static constexpr std::string_view kInline[] = {"big", "code", "em", "i", "nobr", "s", "small", "span",
                                                    "strong", "strike", "sub", "sup", "tt", "u", "var", "ruby"};
    for (const std::string_view n : kInline) {
        if (n == name)
            return true;
    }
    return tag == Tag::B || tag == Tag::Blockquote || tag == Tag::Body || tag == Tag::Br || tag == Tag::Center
        || tag == Tag::Dd || tag == Tag::Div || tag == Tag::Dl || tag == Tag::Dt || tag == Tag::Embed
        || isHeading(tag) || tag == Tag::Head || tag == Tag::Hr || tag == Tag::Img || tag == Tag::Li
        || tag == Tag::Listing || tag == Tag::Menu || tag == Tag::Meta || tag == Tag::Ol || tag == Tag::P
        || tag == Tag::Pre || tag == Tag::Table || tag == Tag::Ul;
}

bool isAsciiAlpha(char c)
{
    // These tests are ASCII only and do not depend on locale. Bytes of UTF-8 multi-byte characters
    // are all above 0x7F and never match.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiAlnum(char c)
{
    return isAsciiAlpha(c) || (c >= '0' && c <= '9');
}

bool isTagSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Of all the attributes, only whether one is named "hidden" is kept.
struct ParsedTag {
    bool end = false;
    std::string name; // lower case
    bool selfClosing = false;
    bool hidden = false;
    bool complete = false; // false when the input ends inside the tag
};

struct OpenElement {
    Tag tag;
    std::string name; // the name as written, for ordinary elements and dropped formatting kept hidden
};

// Walks the input once, left to right, and writes out_ as it goes. open_ mirrors the elements
// written and not yet closed. It never holds more than kMaxHtmlNesting entries, because deeper
// elements are written flattened, beside the deepest.
class Bounder {
public:
    // Room for the input plus a quarter, for example 4000 bytes for 3200 bytes of input, to cover
    // escapes and separators added along the way.
    explicit Bounder(std::string_view in) : in_(in) { out_.reserve(static_cast<qsizetype>(in.size() + in.size() / 4)); }

    QByteArray run()
    {
        while (pos_ < in_.size()) {
            const std::size_t lt = in_.find('<', pos_);
            // Text runs up to the next '<', and the loop then starts markup there. When pos_
            // already stands at a '<', markup follows at once.
            if (lt != pos_) {
                text(in_.substr(pos_, lt == std::string_view::npos ? std::string_view::npos : lt - pos_));
                if (lt == std::string_view::npos)
                    break;
                pos_ = lt;
            }
            markup();
        }
        return out_;
    }

private:
    // At a '<'.
    void markup()
    {
        // '\0' stands for the end of the input when nothing follows.
        const char next = pos_ + 1 < in_.size() ? in_[pos_ + 1] : '\0';
        if (isAsciiAlpha(next)) {
            ++pos_;
            startTag(parseTag(false));
        } else if (next == '/') {
            const char after = pos_ + 2 < in_.size() ? in_[pos_ + 2] : '\0';
            // "</" plus a letter starts an end tag, and "</>" vanishes. A trailing "</" stays as
            // text. Any other "</", for example "</3>", is dropped up to the next '>'.
            if (isAsciiAlpha(after)) {
                pos_ += 2;
                endTag(parseTag(true));
            } else if (after == '>') {
                pos_ += 3;
            } else if (after == '\0') {
                text("</", true);
                pos_ = in_.size();
            } else {
                skipPast('>');
                droppedMarkup();
            }
        } else if (next == '!') {
            // A "<!--" comment is skipped to its proper end. Any other "<!", such as a doctype, is
            // skipped to its first '>'.
            if (in_.substr(pos_, 4) == "<!--")
                skipComment();
            else
                skipPast('>');
            droppedMarkup();
        } else if (next == '?') {
            skipPast('>');
            droppedMarkup();
        } else {
            // The '<' is escaped so the output cannot read it as a tag: "a < b" becomes "a &lt;
            // b".
            text("<", true); // a lone '<' is text
            ++pos_;
        }
    }

    // At the first letter of the name; reads up to and past the closing '>'.
    ParsedTag parseTag(bool end)
    {
        ParsedTag tag;
        tag.end = end;
        // The name ends at a blank, '/' or '>' and is lowered on the way.
        while (pos_ < in_.size() && !isTagSpace(in_[pos_]) && in_[pos_] != '/' && in_[pos_] != '>')
            tag.name += asciiLower(in_[pos_++]);
        while (pos_ < in_.size()) {
            const char c = in_[pos_];
            if (c == '>') {
                ++pos_;
                tag.complete = true;
                return tag;
            }
            if (c == '/') {
                ++pos_;
                // A '/' counts as self-closing only right before '>'. "<br/>" is self-closing;
                // "<br / x>" is not.
                tag.selfClosing = pos_ < in_.size() && in_[pos_] == '>';
                continue;
            }
            if (isTagSpace(c)) {
                ++pos_;
                continue;
            }
            attribute(tag);
        }
        // The input ended inside the tag, so `complete` stays false.
        return tag;
    }

    void attribute(ParsedTag& tag)
    {
        const std::size_t nameStart = pos_;
        ++pos_; // the first character belongs to the name, even '='
        while (pos_ < in_.size() && !isTagSpace(in_[pos_]) && in_[pos_] != '/' && in_[pos_] != '>' && in_[pos_] != '=')
            ++pos_;
        const std::string_view name = in_.substr(nameStart, pos_ - nameStart);
        // Only a six-character name can be "hidden". The check ignores case, so "HIDDEN" counts
        // too.
        if (name.size() == 6) {
            std::string lower;
            for (const char c : name)
                lower += asciiLower(c);
            tag.hidden = tag.hidden || lower == "hidden";
        }
        std::size_t look = pos_;
        while (look < in_.size() && isTagSpace(in_[look]))
            ++look;
        // An attribute without '=' has no value; pos_ moves past the blanks that were looked over.
        if (look >= in_.size() || in_[look] != '=') {
            pos_ = look;
            return;
        }
        pos_ = look + 1;
        while (pos_ < in_.size() && isTagSpace(in_[pos_]))
            ++pos_;
        // A quoted value runs to the same quote, '>' included, as in title="a>b". An unclosed
        // quote takes the rest of the input, and the tag stays incomplete.
        if (pos_ < in_.size() && (in_[pos_] == '"' || in_[pos_] == '\'')) {
            const std::size_t close = in_.find(in_[pos_], pos_ + 1);
            pos_ = close == std::string_view::npos ? in_.size() : close + 1;
            return;
        }
        // An unquoted value ends at a blank or '>'. A '/' belongs to it, as in href=a/b.
        while (pos_ < in_.size() && !isTagSpace(in_[pos_]) && in_[pos_] != '>')
            ++pos_;
    }

    void skipPast(char c)
    {
        const std::size_t found = in_.find(c, pos_);
        pos_ = found == std::string_view::npos ? in_.size() : found + 1;
    }

    void skipComment()
    {
        pos_ += 4;
        // "<!-->" and "<!--->" end at once.
        if (in_.substr(pos_, 1) == ">") {
            ++pos_;
            return;
        }
        if (in_.substr(pos_, 2) == "->") {
            pos_ += 2;
            return;
        }
        // Each "--" is tried in turn, and the search restarts one byte on. So "<!-- a -- b -->"
        // passes the first "--", and "--->" still ends at its last two dashes. A comment that is
        // never closed swallows the rest of the input.
        for (std::size_t dash = in_.find("--", pos_); dash != std::string_view::npos; dash = in_.find("--", dash + 1)) {
            if (in_.substr(dash + 2, 1) == ">") {
                pos_ = dash + 3;
                return;
            }
            if (in_.substr(dash + 2, 2) == "!>") {
                pos_ = dash + 4;
                return;
            }
        }
        pos_ = in_.size();
    }

    // Text up to the element's end tag ("</name" then a blank, '/' or '>'); the end tag is skipped.
    std::string_view rawTextUntilEndOf(std::string_view name)
    {
        const std::size_t start = pos_;
        // The name is compared ignoring case. "</scripts>" does not end a script, because the 's'
        // after the name is not a blank, '/' or '>'. parseTag then skips the end tag's attributes.
        // With no end tag, the text runs to the end of the input.
        for (std::size_t at = in_.find("</", pos_); at != std::string_view::npos; at = in_.find("</", at + 2)) {
            std::size_t i = 0;
            while (i < name.size() && at + 2 + i < in_.size() && asciiLower(in_[at + 2 + i]) == name[i])
                ++i;
            const std::size_t afterName = at + 2 + i;
            if (i == name.size() && afterName < in_.size()
                && (isTagSpace(in_[afterName]) || in_[afterName] == '/' || in_[afterName] == '>')) {
                pos_ = afterName;
                parseTag(true);
                return in_.substr(start, at - start);
            }
        }
        pos_ = in_.size();
        return in_.substr(start);
    }

    void text(std::string_view chunk, bool escape = false)
    {
        // Text inside svg or math is dropped. An empty chunk writes nothing and leaves the flags
        // as they were.
        if (inForeign_ > 0 || chunk.empty())
            return;
        if (separateText_)
            separateFromReference();
        separateText_ = false;
        lastWasText_ = true;
        // Text breaks any run of flattened elements.
        ++run_;
        // Ordinary text is copied as is, character references like "&amp;" included. Only raw-text
        // content and stray '<' characters are escaped.
        if (!escape) {
            out_.append(chunk.data(), static_cast<qsizetype>(chunk.size()));
            return;
        }
        for (const char c : chunk) {
            if (c == '<')
                out_.append("&lt;");
            else if (c == '&')
                out_.append("&amp;");
            else
                out_.append(c);
        }
    }

    // Markup left out between two pieces of text must not join them: "&not" before a dropped
    // tag and "in" after it would otherwise read as one character reference.
    void droppedMarkup() { separateText_ = lastWasText_; }

    void separateFromReference()
    {
        qsizetype i = out_.size();
        // Looks back over at most 40 letters, digits and '#'. If an '&' stands just before them,
        // an empty comment goes after them. So "&not", then a dropped tag, then "in" becomes
        // "&not<!---->in".
        while (i > 0 && out_.size() - i < 40 && (isAsciiAlnum(out_[i - 1]) || out_[i - 1] == '#'))
            --i;
        if (i > 0 && i < out_.size() && out_[i - 1] == '&')
            out_.append("<!---->");
    }

    void emitStart(std::string_view name, bool hidden)
    {
        // Only the name and an optional hidden attribute are written; every other attribute is
        // left out.
        ++run_;
        out_.append('<').append(name.data(), static_cast<qsizetype>(name.size()));
        if (hidden)
            out_.append(" hidden");
        out_.append('>');
        lastWasText_ = false;
    }

    void emitEnd(std::string_view name)
    {
        ++run_;
        out_.append("</").append(name.data(), static_cast<qsizetype>(name.size())).append('>');
        lastWasText_ = false;
    }

    static std::string_view emittedName(const OpenElement& element)
    {
        // Unknown and formatting elements are both written as span: "<b hidden>" becomes "<span
        // hidden>", and "<my-x>" becomes "<span>".
        if (element.tag == Tag::Other || isFormatting(element.tag))
            return "span";
        return element.name;
    }

    void push(Tag tag, const std::string& name, bool hidden)
    {
        const OpenElement element{tag, name};
        if (open_.size() >= static_cast<std::size_t>(kMaxHtmlNesting)) {
            // Laid beside the deepest element, as a browser does: its content follows it. Empty
            // elements of one kind in a row render as one, so a run of them is written once.
            ++beyondLimit_[static_cast<std::size_t>(tag)];
            std::uint32_t& lastRun = flattenedRun_[static_cast<std::size_t>(tag)];
            const std::uint32_t run = run_;
            // Take three empty divs in a row beyond the limit. The first writes "<div></div>" and
            // puts run_ back; the next two find the same run and write nothing. Text or any other
            // written tag moves run_ on. Each one still adds to beyondLimit_, so all three end
            // tags are swallowed later.
            if (lastRun == run)
                return;
            emitStart(emittedName(element), hidden);
            emitEnd(emittedName(element));
            run_ = run; // empty elements beside each other are one run
            lastRun = run;
            return;
        }
        emitStart(emittedName(element), hidden);
        open_.push_back(element);
        // Per-tag counts let inScope answer "none open" without walking the stack.
        ++openCount_[static_cast<std::size_t>(tag)];
    }

    void popTo(std::size_t index)
    {
        // Closes from the top down to and including `index`, writing each end tag. With [div, ul,
        // li, span] open, popTo(1) writes "</span></li></ul>".
        while (open_.size() > index) {
            emitEnd(emittedName(open_.back()));
            --openCount_[static_cast<std::size_t>(open_.back().tag)];
            open_.pop_back();
        }
    }

    // An empty stack acts like the html element being current.
    Tag current() const { return open_.empty() ? Tag::Html : open_.back().tag; }

    // The index of the nearest open element matching `matches`, unless an element for which
    // `borders` holds stands above it. -1 when there is none.
    template <typename Matches, typename Borders>
    long find(Matches matches, Borders borders) const
    {
        // The search runs from the top. The match test comes before the border test, so a
        // bordering element can itself be found; for example, </table> finds the table.
        for (std::size_t i = open_.size(); i-- > 0;) {
            if (matches(open_[i]))
                return static_cast<long>(i);
            if (borders(open_[i].tag))
                return -1;
        }
        return -1;
    }

    long inScope(Tag tag, std::initializer_list<Tag> alsoBorders = {}) const
    {
        // With none of that tag open, no search is needed.
        if (openCount_[static_cast<std::size_t>(tag)] == 0)
            return -1;
        return find([tag](const OpenElement& e) { return e.tag == tag; },
                    [&](Tag t) { return bordersScope(t) || isOneOf(t, alsoBorders); });
    }

    long inTableScope(std::initializer_list<Tag> tags) const
    {
        // Only a table or a template stops this search.
        return find([&](const OpenElement& e) { return isOneOf(e.tag, tags); },
                    [](Tag t) { return t == Tag::Table || t == Tag::Template; });
    }

    void closeParagraph()
    {
        // Button is an extra border, as in the parser's "button scope".
        const long p = inScope(Tag::P, {Tag::Button});
        if (p >= 0)
            popTo(static_cast<std::size_t>(p));
    }

    void startTag(const ParsedTag& parsed)
    {
        // pos_ is already at the end, so the rest of the input goes with it.
        if (!parsed.complete)
            return; // the input ended inside the tag: no tag at all
        const Tag tag = tagOf(parsed.name);
        if (inForeign_ > 0) {
            // Inside foreign content, nested start tags deepen the nesting unless self-closing. A
            // leaving tag, as in "<svg><g><p>", ends all of it and is then handled as HTML.
            const bool leaves = leavesForeignContent(tag, parsed.name) || parsed.name == "font";
            if (!leaves) {
                if (!parsed.selfClosing)
                    ++inForeign_;
                return;
            }
            inForeign_ = 0;
        }
        // While a select is open, startInSelect decides what stays.
        if (openCount_[static_cast<std::size_t>(Tag::Select)] > 0 && !startInSelect(tag))
            return;

        // The content and its end tag are skipped: "<script>a</b></script>" is dropped whole.
        if (isHiddenRawText(tag)) {
            rawTextUntilEndOf(parsed.name);
            droppedMarkup();
            return;
        }
        // xmp and plaintext become a pre with escaped content. plaintext takes the rest of the
        // input, since it has no end tag.
        if (tag == Tag::Xmp || tag == Tag::Plaintext) {
            closeParagraph();
            const std::string_view content = tag == Tag::Xmp ? rawTextUntilEndOf(parsed.name) : in_.substr(pos_);
            if (tag == Tag::Plaintext)
                pos_ = in_.size();
            emitStart("pre", parsed.hidden);
            out_.append('\n'); // a pre drops the line break right after its start tag; xmp does not
            text(content, true);
            emitEnd("pre");
            return;
        }
        if (tag == Tag::Svg || tag == Tag::Math) {
            // "<svg/>" has no content, so the depth stays 0.
            if (!parsed.selfClosing)
                inForeign_ = 1;
            droppedMarkup();
            return;
        }
        // These tags are dropped but their content stays. Formatting elements are dropped unless
        // hidden: "<b>bold</b>" writes "bold", and its end tag then finds no open b.
        if (isOneOf(tag, {Tag::Html, Tag::Head, Tag::Body, Tag::Frameset, Tag::Frame})
            || (isFormatting(tag) && !parsed.hidden)) {
            droppedMarkup();
            return;
        }

        if (closesParagraph(tag))
            closeParagraph();
        if (isVoid(tag)) {
            // "image" is written as "img".
            emitStart(tag == Tag::Image ? "img" : parsed.name, parsed.hidden);
            return;
        }
        switch (tag) {
        case Tag::Li:
            // A new li closes the open one, and dd and dt close each other.
            closeListItem({Tag::Li});
            break;
        case Tag::Dd:
        case Tag::Dt:
            closeListItem({Tag::Dd, Tag::Dt});
            break;
        case Tag::H1: case Tag::H2: case Tag::H3: case Tag::H4: case Tag::H5: case Tag::H6:
            // A heading directly inside a heading is closed first: "<h1>a<h2>b" writes "</h1>"
            // before "<h2>".
            if (isHeading(current()))
                popTo(open_.size() - 1);
            break;
        case Tag::Button:
            // A button inside a button closes the outer one.
            if (const long button = inScope(Tag::Button); button >= 0)
                popTo(static_cast<std::size_t>(button));
            break;
        case Tag::Option:
            if (current() == Tag::Option)
                popTo(open_.size() - 1);
            break;
        case Tag::Optgroup:
            if (current() == Tag::Option)
                popTo(open_.size() - 1);
            if (current() == Tag::Optgroup)
                popTo(open_.size() - 1);
            break;
        case Tag::Table:
            // A table straight inside a table (not in a cell) ends the first one.
            if (isOneOf(current(), {Tag::Table, Tag::Tbody, Tag::Thead, Tag::Tfoot, Tag::Tr}))
                closeInTable({Tag::Table});
            break;
        case Tag::Tbody: case Tag::Thead: case Tag::Tfoot: case Tag::Caption: case Tag::Colgroup:
            // A new section of the table closes any open section, row, cell, caption or colgroup.
            closeInTable({Tag::Tbody, Tag::Thead, Tag::Tfoot, Tag::Tr, Tag::Td, Tag::Th, Tag::Caption, Tag::Colgroup});
            break;
        case Tag::Tr:
            closeInTable({Tag::Tr, Tag::Td, Tag::Th, Tag::Caption, Tag::Colgroup});
            break;
        case Tag::Td: case Tag::Th:
            closeInTable({Tag::Td, Tag::Th, Tag::Caption, Tag::Colgroup});
            break;
        default:
            break;
        }
        // Every start tag that got this far, other than a void one, is pushed, or flattened beyond
        // the limit.
        push(tag, parsed.name, parsed.hidden);
    }

    // Inside a drop-down only its options and groups are elements; a new drop-down or a field
    // ends it.
    bool startInSelect(Tag tag)
    {
        // Options, groups and raw-text elements go on. A select, input, keygen or textarea closes
        // the open select. A new select is then dropped itself, so "<select><select>" just closes
        // the first. Any other tag is dropped.
        if (tag == Tag::Option || tag == Tag::Optgroup || isHiddenRawText(tag))
            return true;
        if (tag == Tag::Select || tag == Tag::Input || tag == Tag::Keygen || tag == Tag::Textarea) {
            if (const long select = inTableScope({Tag::Select}); select >= 0)
                popTo(static_cast<std::size_t>(select));
            return tag != Tag::Select;
        }
        droppedMarkup();
        return false;
    }

    // An open item of the same kind ends, unless a block other than address, div or p is in between.
    void closeListItem(std::initializer_list<Tag> kinds)
    {
        const long item = find([&](const OpenElement& e) { return isOneOf(e.tag, kinds); },
                               [](Tag t) { return isSpecial(t) && t != Tag::Address && t != Tag::Div && t != Tag::P; });
        if (item >= 0)
            popTo(static_cast<std::size_t>(item));
    }

    // Closes, within the nearest table, the outermost open element of `tags` and all inside it:
    // a new row ends the open cell and the row around it.
    void closeInTable(std::initializer_list<Tag> tags)
    {
        long outermost = -1;
        // The scan goes on down to the table, so it finds the outermost match. With [table, tbody,
        // tr, td, span] open and a new tr, it pops to the tr and writes "</span></td></tr>", while
        // tbody stays. With no table open, the whole stack is searched.
        for (std::size_t i = open_.size(); i-- > 0;) {
            if (isOneOf(open_[i].tag, tags))
                outermost = static_cast<long>(i);
            if (open_[i].tag == Tag::Table || open_[i].tag == Tag::Template)
                break;
        }
        if (outermost >= 0)
            popTo(static_cast<std::size_t>(outermost));
    }

    void endTag(const ParsedTag& parsed)
    {
        if (!parsed.complete)
            return;
        const Tag tag = tagOf(parsed.name);
        // Inside foreign content, any end tag except "</p>" and "</br>" lowers the depth by one,
        // whatever its name. Those two end the foreign content and are handled as HTML.
        if (inForeign_ > 0) {
            if (tag != Tag::P && tag != Tag::Br) {
                --inForeign_;
                return;
            }
            inForeign_ = 0;
        }
        if (tag == Tag::Br) {
            emitStart("br", false); // "</br>" is a line break
            return;
        }
        // The next end tag of a kind that was flattened is taken as that element's. Its end tag
        // was already written, so this one is swallowed.
        if (std::size_t& beyond = beyondLimit_[static_cast<std::size_t>(tag)]; beyond > 0) {
            --beyond;
            return;
        }
        // Inside a select, end tags other than select, option and optgroup are dropped.
        if (openCount_[static_cast<std::size_t>(Tag::Select)] > 0 && tag != Tag::Select && tag != Tag::Option
            && tag != Tag::Optgroup) {
            droppedMarkup();
            return;
        }

        long found = -1;
        if (tag == Tag::P) {
            found = inScope(Tag::P, {Tag::Button});
            if (found < 0) {
                emitStart("p", false); // a lone "</p>" is an empty paragraph
                emitEnd("p");
                return;
            }
        } else if (tag == Tag::Li) {
            // An ol or ul also stops the search, as in the parser's "list item scope".
            found = inScope(Tag::Li, {Tag::Ol, Tag::Ul});
        } else if (isHeading(tag)) {
            // Any heading end tag closes the nearest heading: "<h2>x</h3>" closes the h2.
            found = find([](const OpenElement& e) { return isHeading(e.tag); }, bordersScope);
        } else if (isOneOf(tag, {Tag::Table, Tag::Tbody, Tag::Thead, Tag::Tfoot, Tag::Tr, Tag::Td, Tag::Th,
                                 Tag::Caption, Tag::Colgroup, Tag::Select})) {
            found = inTableScope({tag});
        } else if (tag == Tag::Option || tag == Tag::Optgroup) {
            // An option or optgroup end tag closes only the current element.
            found = current() == tag ? static_cast<long>(open_.size()) - 1 : -1;
        } else if (tag == Tag::Other || isFormatting(tag)) {
            // Any other end tag closes the nearest element of its name, unless a block is in between.
            if (openCount_[static_cast<std::size_t>(tag)] > 0)
                found = find([&](const OpenElement& e) { return e.tag == tag && e.name == parsed.name; }, isSpecial);
        } else if (!isVoid(tag)) {
            // Other known elements are looked for in scope. A void end tag such as "</img>" is
            // dropped.
            found = inScope(tag);
        }
        if (found >= 0)
            popTo(static_cast<std::size_t>(found));
        else
            droppedMarkup();
    }

    // A view of the caller's bytes, so the input must outlive the Bounder.
    std::string_view in_;
    std::size_t pos_ = 0;
    QByteArray out_;
    std::vector<OpenElement> open_;
    // openCount_ counts the elements of each tag in open_. beyondLimit_ counts flattened elements
    // whose end tag is still to come.
    std::array<std::size_t, static_cast<std::size_t>(Tag::Count)> openCount_{};
    std::array<std::size_t, static_cast<std::size_t>(Tag::Count)> beyondLimit_{};
    // Counts what was written but flattened elements; a flattened element remembers the count,
    // so another of its kind with nothing else written in between is left out.
    std::uint32_t run_ = 1;
    // The run_ value at each tag's last flattened write, or 0 before any.
    std::array<std::uint32_t, static_cast<std::size_t>(Tag::Count)> flattenedRun_{};
    std::size_t inForeign_ = 0; // nesting depth inside svg or math, whose content never shows
    // separateText_ is set when markup is dropped right after text, and cleared by the next text
    // written.
    bool lastWasText_ = false;
    bool separateText_ = false;
};

} // namespace

QByteArray boundedHtml(QByteArrayView html)
{
    // Works on bytes, so multi-byte UTF-8 text passes through unchanged. Elements still open at
    // the end are left unclosed.
    return Bounder(std::string_view(html.data(), static_cast<std::size_t>(html.size()))).run();
}

} // namespace brisklet
