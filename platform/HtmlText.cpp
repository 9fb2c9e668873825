// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/HtmlText.h"

#include "platform/HtmlBounds.h"

#include <gumbo.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace brisklet {

namespace {

// Elements a browser does not render, so none of their text shows. A button's caption, a map's
// content and a drop-down's options (one per line) do show, so they are not among them.
bool isHidden(const GumboElement& element)
{
    switch (element.tag) {
    case GUMBO_TAG_HEAD: case GUMBO_TAG_TITLE: case GUMBO_TAG_META: case GUMBO_TAG_LINK:
    case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_STYLE: case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_IFRAME: case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED: case GUMBO_TAG_PARAM:
    case GUMBO_TAG_AREA: case GUMBO_TAG_DATALIST: case GUMBO_TAG_RP: case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_INPUT: case GUMBO_TAG_IMG: case GUMBO_TAG_VIDEO: case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_CANVAS: case GUMBO_TAG_SVG: case GUMBO_TAG_MATH:
        return true;
    default:
        return gumbo_get_attribute(&element.attributes, "hidden") != nullptr;
    }
}

// Elements laid out as blocks: they start and end a line of their own.
bool isBlock(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_HTML: case GUMBO_TAG_BODY: case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DIV: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM: case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP: case GUMBO_TAG_HR:
    case GUMBO_TAG_LEGEND: case GUMBO_TAG_LISTING: case GUMBO_TAG_MAIN: case GUMBO_TAG_NAV:
    case GUMBO_TAG_PLAINTEXT: case GUMBO_TAG_PRE: case GUMBO_TAG_XMP: case GUMBO_TAG_SECTION:
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5:
    case GUMBO_TAG_H6: case GUMBO_TAG_DIR: case GUMBO_TAG_DD: case GUMBO_TAG_DL: case GUMBO_TAG_DT:
    case GUMBO_TAG_MENU: case GUMBO_TAG_OL: case GUMBO_TAG_UL: case GUMBO_TAG_LI: case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_DETAILS: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_OPTGROUP: case GUMBO_TAG_OPTION:
    case GUMBO_TAG_TABLE: case GUMBO_TAG_CAPTION: case GUMBO_TAG_FRAMESET: case GUMBO_TAG_FRAME:
        return true;
    default:
        return false;
    }
}

bool keepsWhiteSpace(GumboTag tag)
{
    return tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_LISTING || tag == GUMBO_TAG_XMP || tag == GUMBO_TAG_PLAINTEXT;
}

// Parts of a table whose own text (the source's indentation) is never rendered.
bool isTableStructure(GumboTag tag)
{
    return tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_THEAD || tag == GUMBO_TAG_TFOOT
        || tag == GUMBO_TAG_TR || tag == GUMBO_TAG_COLGROUP;
}

bool isCollapsibleSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isElement(const GumboNode* node, GumboTag tag)
{
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag;
}

// The rendered text, built as it goes: between blocks, the line breaks they need wait until
// text follows. Adjacent needs merge to the largest; needs at either end vanish.
class RenderedText {
public:
    void text(const QString& text, bool preserveSpace)
    {
        for (const QChar c : text) {
            if (preserveSpace) {
                flushSpace();
                append(c);
                lineStart_ = c == u'\n';
            } else if (isCollapsibleSpace(c)) {
                spacePending_ = !lineStart_;
            } else {
                flushSpace();
                append(c);
                lineStart_ = false;
            }
        }
    }

    // A character that ends the line's white space: a line break or a cell's tab.
    void forced(QChar c)
    {
        spacePending_ = false;
        append(c);
        lineStart_ = true;
    }

    // A block edge: white space around it is dropped, and the block wants `count` line breaks.
    void blockEdge(int count)
    {
        spacePending_ = false;
        lineStart_ = true;
        breaksPending_ = std::max(breaksPending_, count);
    }

    QString result() const { return out_; }

private:
    void flushSpace()
    {
        if (spacePending_)
            append(u' ');
        spacePending_ = false;
    }

    void append(QChar c)
    {
        if (breaksPending_ > 0 && !out_.isEmpty())
            out_.append(QString(breaksPending_, u'\n'));
        breaksPending_ = 0;
        out_.append(c);
    }

    QString out_;
    int breaksPending_ = 0;
    bool spacePending_ = false;
    bool lineStart_ = true;
};

bool isCell(const GumboNode* node)
{
    return isElement(node, GUMBO_TAG_TD) || isElement(node, GUMBO_TAG_TH);
}

bool hasRowChild(const GumboNode* node)
{
    if (node->type != GUMBO_NODE_ELEMENT)
        return false;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        if (isElement(static_cast<const GumboNode*>(children.data[i]), GUMBO_TAG_TR))
            return true;
    }
    return false;
}

// An element being rendered, with what its children need to know about their siblings,
// worked out once so that a row of many cells stays linear.
struct Frame {
    const GumboNode* node;
    unsigned nextChild = 0;
    bool preserveSpace = false;
    bool inTableStructure = false; // the element's own text is never rendered
    int breaks = 0;
    bool hasEdges = false;
    long lastCell = -1;          // index of the last td or th child
    long lastRow = -1;           // index of the last tr child
    long lastChildWithRows = -1; // index of the last child that holds a tr (tables only)
};

long lastChildIndex(const GumboVector& children, bool (*matches)(const GumboNode*))
{
    for (unsigned i = children.length; i-- > 0;) {
        if (matches(static_cast<const GumboNode*>(children.data[i])))
            return static_cast<long>(i);
    }
    return -1;
}

// Walks the tree with a stack of its own, so no depth of markup can exhaust the call stack.
class Renderer {
public:
    explicit Renderer(RenderedText& out) : out_(out) {}

    void renderChildrenOf(const GumboNode* root)
    {
        Frame top{root};
        stack_.push_back(top);
        while (!stack_.empty()) {
            Frame& frame = stack_.back();
            const GumboVector& children = frame.node->v.element.children;
            if (frame.nextChild == children.length) {
                const Frame done = frame;
                stack_.pop_back();
                if (!stack_.empty())
                    leave(done);
                continue;
            }
            const auto* child = static_cast<const GumboNode*>(children.data[frame.nextChild++]);
            enter(child, frame);
        }
    }

private:
    void enter(const GumboNode* node, const Frame& parent)
    {
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            if (!parent.inTableStructure)
                out_.text(QString::fromUtf8(node->v.text.text), parent.preserveSpace);
            return;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            break;
        default:
            return; // comments and the document node itself
        }

        const GumboElement& element = node->v.element;
        if (isHidden(element))
            return;
        if (element.tag == GUMBO_TAG_BR) {
            out_.forced(u'\n');
            return;
        }

        Frame frame{node};
        frame.breaks = element.tag == GUMBO_TAG_P ? 2 : isBlock(element.tag) ? 1 : 0;
        // Cells and rows are blocks of their own for white space, without line breaks of their own.
        frame.hasEdges = frame.breaks > 0 || isCell(node) || element.tag == GUMBO_TAG_TR;
        frame.preserveSpace = parent.preserveSpace || keepsWhiteSpace(element.tag);
        frame.inTableStructure = isTableStructure(element.tag);
        frame.lastCell = lastChildIndex(element.children, isCell);
        frame.lastRow = lastChildIndex(element.children, [](const GumboNode* n) { return isElement(n, GUMBO_TAG_TR); });
        if (element.tag == GUMBO_TAG_TABLE)
            frame.lastChildWithRows = lastChildIndex(element.children, hasRowChild);
        if (frame.hasEdges)
            out_.blockEdge(frame.breaks);
        stack_.push_back(frame);
    }

    // `done` has been popped; its parent is now the top of the stack.
    void leave(const Frame& done)
    {
        const Frame& parent = stack_.back();
        const GumboNode* node = done.node;
        if (done.hasEdges)
            out_.blockEdge(done.breaks);
        if (isCell(node)) {
            if (static_cast<long>(node->index_within_parent) < parent.lastCell)
                out_.forced(u'\t');
        } else if (isElement(node, GUMBO_TAG_TR)) {
            if (!isLastRow(node, parent))
                out_.forced(u'\n');
        }
    }

    // A row is the table's last when no row follows it in its own section or in a later one.
    bool isLastRow(const GumboNode* row, const Frame& section) const
    {
        if (static_cast<long>(row->index_within_parent) < section.lastRow)
            return false;
        if (section.node->type != GUMBO_NODE_ELEMENT || section.node->v.element.tag == GUMBO_TAG_TABLE
            || stack_.size() < 2)
            return true;
        const Frame& table = stack_[stack_.size() - 2];
        return static_cast<long>(section.node->index_within_parent) >= table.lastChildWithRows;
    }

    RenderedText& out_;
    std::vector<Frame> stack_;
};

struct GumboOutputDeleter {
    void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

} // namespace

QString htmlInnerText(const QString& html)
{
    // Parsed as the content of a body element, as inserting it into one would. The parser
    // records no errors: each would carry a copy of the open elements, which is quadratic.
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    options.max_errors = 0;
    const QByteArray bounded = boundedHtml(html.toUtf8());
    std::unique_ptr<GumboOutput, GumboOutputDeleter> parsed(
        gumbo_parse_with_options(&options, bounded.constData(), static_cast<size_t>(bounded.size())));
    if (!parsed)
        return {};

    RenderedText out;
    Renderer(out).renderChildrenOf(parsed->root);
    return out.result();
}

} // namespace brisklet
