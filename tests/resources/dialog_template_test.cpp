// The dialog template model: what the resource compiler writes, the dialog manager reads back.
#include <gtest/gtest.h>

#include "dialog_template.h"

using sim::resources::DialogFont;
using sim::resources::DialogItem;
using sim::resources::DialogTemplate;
using sim::resources::NameOrOrdinal;

namespace {

DialogTemplate sample() {
    DialogTemplate d;
    d.help_id = 7;
    d.ex_style = 0x10;
    d.style = 0x80C800C0u;  // WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT
    d.x = -3;
    d.y = 4;
    d.cx = 170;
    d.cy = 62;
    d.window_class = NameOrOrdinal::of(u"OwnClass");
    d.caption = u"About";
    d.font = DialogFont{8, 400, 1, 1, u"MS Shell Dlg"};
    DialogItem icon;
    icon.style = 0x50000003;
    icon.id = 0xFFFF;
    icon.window_class = NameOrOrdinal::of(0x0082);
    icon.title = NameOrOrdinal::of(128);
    DialogItem button;
    button.help_id = 9;
    button.style = 0x50010001;
    button.x = 113;
    button.cx = 50;
    button.cy = 14;
    button.id = 1;
    button.window_class = NameOrOrdinal::of(0x0080);
    button.title = NameOrOrdinal::of(u"OK");
    d.items = {icon, button};
    return d;
}

}  // namespace

TEST(DialogTemplateModel, WhatIsWrittenReadsBackTheSame) {
    const DialogTemplate d = sample();
    auto bytes = sim::resources::write_dialog_template(d);
    for (size_t size : {bytes.size(), size_t{0}}) {  // a known length, and none
        auto read = sim::resources::read_dialog_template(bytes.data(), size);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->extended);
        EXPECT_EQ(read->help_id, d.help_id);
        EXPECT_EQ(read->ex_style, d.ex_style);
        EXPECT_EQ(read->style, d.style);
        EXPECT_EQ(read->x, d.x);
        EXPECT_EQ(read->cy, d.cy);
        EXPECT_FALSE(read->menu);
        EXPECT_EQ(read->window_class, d.window_class);
        EXPECT_EQ(read->caption, d.caption);
        ASSERT_TRUE(read->font);
        EXPECT_EQ(read->font->point_size, 8);
        EXPECT_EQ(read->font->weight, 400);
        EXPECT_EQ(read->font->italic, 1);
        EXPECT_EQ(read->font->face, u"MS Shell Dlg");
        ASSERT_EQ(read->items.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const auto& got = read->items[i];
            const auto& want = d.items[i];
            EXPECT_EQ(got.help_id, want.help_id);
            EXPECT_EQ(got.style, want.style);
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.cx, want.cx);
            EXPECT_EQ(got.id, want.id);
            EXPECT_EQ(got.window_class, want.window_class);
            EXPECT_EQ(got.title, want.title);
            EXPECT_EQ(got.creation_data, nullptr);
        }
    }
}

TEST(DialogTemplateModel, ATemplateCutShortIsRefused) {
    auto bytes = sim::resources::write_dialog_template(sample());
    for (size_t cut : {size_t{2}, size_t{30}, bytes.size() - 1})
        EXPECT_FALSE(sim::resources::read_dialog_template(bytes.data(), cut)) << cut;
}

TEST(DialogTemplateModel, PredefinedClassesByOrdinalAndName) {
    EXPECT_EQ(sim::resources::predefined_class_name(0x0080), u"Button");
    EXPECT_EQ(sim::resources::predefined_class_name(0x0085), u"ComboBox");
    EXPECT_EQ(sim::resources::predefined_class_name(0x0086), u"");
    EXPECT_EQ(sim::resources::predefined_class_ordinal(u"sTaTiC"), 0x0082);
    EXPECT_FALSE(sim::resources::predefined_class_ordinal(u"RichEdit20W"));
}
