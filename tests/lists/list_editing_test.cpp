// Editing the loaded list: select by text, clear, move all, drag and drop, removal.
#include "tests/lists/lists_fixture.h"

#include <functional>

namespace corvane::test {
namespace {

// Checks the operations that change List6: adding by text, clearing, moving all, dragging from
// List5 and removing. The constructor writes a master file of five issues and seven list files
// with one item each. The helper load clicks a list button, which fills List5 from the master file
// and List6 from the list file, and the dragged indexes refer to the rows of List5. Refused
// actions are recognised by their message box.
class ListEditing : public ListsTest {
protected:
    ListEditing() {
        write_master({"S&P 500 Index (SPX),$SPX", "Dow Jones Industrial Average (INDU),$INDU", "Spx Tracker Fund,SPXT",
                      "Nasdaq Composite (COMPQ),$COMPQ", "Plain Name,PLN"});
        for (int number = 1; number <= 7; ++number)
            write_list(number, {"eSignal,eSignal", "DailyInterval,1", "WeeklyInterval,0", "MonthlyInterval,0",
                                "QuarterlyInterval,0", "Kept Item,KEPT"});
    }
    // The number runs from 1 to 7 while the array starts at 0. A failed ASSERT_TRUE leaves only
    // this helper, so the calling test would still go on.
    void load(int number) {
        Button* buttons[] = {&form.DownloadList1, &form.DownloadList2, &form.DownloadList3, &form.DownloadList4,
                             &form.DownloadList5, &form.DownloadList6, &form.DownloadList7};
        buttons[number - 1]->click();
        ASSERT_TRUE(boxes().empty());
    }
    void select_in(ListBox& list, std::initializer_list<int> indexes) {
        for (int index : indexes) list.set_selected(index, true);
    }
};

TEST_F(ListEditing, ActionsRefusedWithoutAListOrOnTheFixedLists) {
    struct Case {
        const char* list;
        void (Form1::*action)();
        const char* message;
        int items_after; // List6 starts with one item
    };
    // The ClearList_Click row for list "0" differs from the other refusals: it shows the message
    // and yet ends with 0 items, while the others leave the one item in place.
    const Case cases[] = {
        {"0", &Form1::AddByString_Click, "Please load a download list!", 1},
        {"6", &Form1::AddByString_Click, "Cannot add to or change this download list.", 1},
        {"7", &Form1::AddByString_Click, "Cannot add to or change this download list.", 1},
        {"0", &Form1::ClearList_Click, "Please load a download list!", 0},
        {"6", &Form1::ClearList_Click, "Cannot clear this download list.", 1},
        {"7", &Form1::ClearList_Click, "Cannot clear this download list.", 1},
        {"0", &Form1::MoveAllToDownloadList_Click, "Please load a download list!", 1},
        {"6", &Form1::MoveAllToDownloadList_Click, "Cannot change this download list.", 1},
        {"7", &Form1::MoveAllToDownloadList_Click, "Cannot change this download list.", 1},
    };
    form.SelectDataSet();
    for (const Case& c : cases) {
        // Each round starts afresh: old boxes are dropped so that exactly one message is compared,
        // and the item is put back because the round before may have emptied the list. Setting
        // ListNumber directly avoids loading a file.
        fx.tp.dialogs.boxes.clear();
        form.ListNumber = c.list;
        form.List6.clear();
        form.List6.add_item("Kept Item,KEPT");
        std::invoke(c.action, form);
        EXPECT_EQ(box_texts(), std::vector<std::string>{c.message}) << c.list << " " << c.message;
        expect_plain_boxes();
        EXPECT_EQ(form.List6.count(), c.items_after) << c.list << " " << c.message;
    }
}

TEST_F(ListEditing, SelectAddsEveryMatchOnceInAnyLetterCase) {
    load(1);
    form.List6.add_item("s&p 500 index (spx),$spx"); // already there in another letter case
    // The text occurs in two issues, the S&P 500 index and "Spx Tracker Fund,SPXT". The first is
    // already listed in small letters and is passed over, so one item is added, and the second
    // click adds none.
    form.Text5.set_text("spx");
    form.AddByString.click();
    form.AddByString.click();
    EXPECT_EQ(form.List6.items(), (std::vector<std::string>{"Kept Item,KEPT", "s&p 500 index (spx),$spx",
                                                             "Spx Tracker Fund,SPXT"}));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ListEditing, SelectWithEmptyTextAddsEveryIssueNotYetListed) {
    load(2);
    form.List6.add_item("Plain Name,PLN");
    // Text5 is left empty, which matches each of the five issues; the four not yet listed are
    // appended in master order behind the two items already there.
    form.AddByString.click();
    EXPECT_EQ(form.List6.items(),
              (std::vector<std::string>{"Kept Item,KEPT", "Plain Name,PLN", "S&P 500 Index (SPX),$SPX",
                                        "Dow Jones Industrial Average (INDU),$INDU", "Spx Tracker Fund,SPXT",
                                        "Nasdaq Composite (COMPQ),$COMPQ"}));
}

TEST_F(ListEditing, SelectMatchesTheSymbolToo) {
    load(3);
    // The "$" stands only behind the comma of the item, so this match cannot come from the name.
    form.Text5.set_text("$indu");
    form.AddByString.click();
    EXPECT_EQ(form.List6.items(),
              (std::vector<std::string>{"Kept Item,KEPT", "Dow Jones Industrial Average (INDU),$INDU"}));
}

TEST_F(ListEditing, ClearEmptiesAUserList) {
    load(4);
    form.ClearList.click();
    EXPECT_EQ(form.List6.count(), 0);
    EXPECT_TRUE(boxes().empty());
    // The list number outlives the clearing, so the caption still names list 4.
    EXPECT_EQ(form.ClearList.caption(), "Clear Download List 4");
}

TEST_F(ListEditing, MoveAllReplacesTheListWithShortNamesInMasterOrder) {
    // The names cover the cases of the cut at the first "(": the character before it is a space in
    // the Dow Jones name but the last "t" in "Tight(X)", which becomes "Tigh". "(Odd) Start" has
    // nothing before its bracket and stays whole. The repeated issue must come out twice.
    write_master({"Dow Jones Industrial Average (INDU),$INDU", "Plain Name,PLN", "Tight(X),TGT", "(Odd) Start,ODD",
                  "Dow Jones Industrial Average (INDU),$INDU"});
    load(3);
    form.List6.add_item("Plain Name,PLN");
    form.MoveAllToDownloadList.click();
    // No duplicate test is made; the name loses the character before its first "(" as well.
    EXPECT_EQ(form.List6.items(),
              (std::vector<std::string>{"Dow Jones Industrial Average,$INDU", "Plain Name,PLN", "Tigh,TGT",
                                        "(Odd) Start,ODD", "Dow Jones Industrial Average,$INDU"}));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ListEditing, MoveAllWithAMissingMasterFileLeavesAnEmptyList) {
    load(1);
    std::filesystem::remove(fx.install.path("Masterfile2.csv"));
    // The item loaded from the list file disappears as well, so the old content is dropped even
    // when no master file can replace it.
    form.MoveAllToDownloadList.click();
    EXPECT_EQ(form.List6.count(), 0);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ListEditing, DragCarriesTheSelectedIndexes) {
    load(1);
    EXPECT_EQ(form.List5_OLEStartDrag(), "");
    // The rows are selected out of order, yet the carried text lists them ascending and separated
    // by bars.
    select_in(form.List5, {4, 0, 2});
    EXPECT_EQ(form.List5_OLEStartDrag(), "0|2|4");
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ListEditing, DragWithoutAListCarriesNothingAndTheDropAddsNothing) {
    form.SelectDataSet();
    select_in(form.List5, {1});
    std::string carried = form.List5_OLEStartDrag();
    EXPECT_EQ(carried, "");
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Please load a download list!"});
    expect_plain_boxes();
    // Both the empty text and an index that would be valid add nothing while no list is loaded.
    // The box count stays at the one shown by the drag, so the drops refuse without a message.
    form.List6_OLEDragDrop(carried);
    form.List6_OLEDragDrop("1");
    EXPECT_EQ(form.List6.count(), 0);
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(ListEditing, DropAddsEachDraggedIssueOnce) {
    load(5);
    // Row 3 comes twice in one drop and row 1 again in the next, so repeats are caught within a
    // drop and between drops. New items are appended in the order carried, 3 before 1.
    form.List6_OLEDragDrop("3|1|3");
    form.List6_OLEDragDrop("1");
    EXPECT_EQ(form.List6.items(), (std::vector<std::string>{"Kept Item,KEPT", "Nasdaq Composite (COMPQ),$COMPQ",
                                                             "Dow Jones Industrial Average (INDU),$INDU"}));
}

TEST_F(ListEditing, DropOnAFixedListAddsTheIssues) {
    load(6);
    // Unlike AddByString_Click, a drop is accepted on list 6; row 4 is the last of the five
    // issues.
    form.List6_OLEDragDrop("4");
    EXPECT_EQ(form.List6.items(), (std::vector<std::string>{"Kept Item,KEPT", "Plain Name,PLN"}));
}

TEST_F(ListEditing, DropOfForeignTextIsIgnored) {
    load(2);
    // The rows run from 0 to 4, so "5" is just past the end. A text such as "1|x" or "1|" is
    // refused as a whole, and its valid row 1 is not added either. The last text is too large even
    // for a 64-bit integer.
    for (const char* text : {"", "Hello from another program", "1|x", "5", "-1", "1|", "|1", " 1", "1.0",
                             "99999999999999999999"}) {
        form.List6_OLEDragDrop(text);
        EXPECT_EQ(form.List6.items(), std::vector<std::string>{"Kept Item,KEPT"}) << text;
    }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ListEditing, DoubleClickRemovesTheSelectedItems) {
    load(1);
    form.List6.set_multi_select(true);
    for (const char* item : {"A,A", "B,B", "C,C", "D,D"}) form.List6.add_item(item);
    // The rows are Kept 0, A 1, B 2, C 3 and D 4. Removing A moves B up to row 1, so a loop that
    // simply stepped on would miss B, and removing D takes away the row at the end of the range.
    select_in(form.List6, {1, 2, 4}); // two neighbours and the last item
    int pending_before = fx.tp.events.pending_calls;
    form.List6_DblClick();
    EXPECT_EQ(form.List6.items(), (std::vector<std::string>{"Kept Item,KEPT", "C,C"}));
    // One step per item looked at or removed: five items, two of them kept.
    EXPECT_EQ(fx.tp.events.pending_calls - pending_before, 5);
    // Removals leave the captions alone.
    EXPECT_EQ(form.DownLoadButton.caption(), "Update 1 Datafile(s) On Download List 1 Now");
}

TEST_F(ListEditing, DoubleClickOnAnEmptyListDoesNothing) {
    form.List6_DblClick();
    // Without items there is no step, so the counter is still at its starting value.
    EXPECT_EQ(fx.tp.events.pending_calls, 0);
    EXPECT_EQ(form.List6.count(), 0);
}

TEST_F(ListEditing, DeleteKeyRemovesTheSelectionAndEveryKeyIsLogged) {
    load(3);
    form.List6.add_item("Other,OTH");
    select_in(form.List6, {0});
    start_logging();
    // Code 65 is the letter A and leaves both items although one is selected; code 46 is the
    // Delete key and removes the selected one.
    form.List6_KeyUp(65, 0);
    EXPECT_EQ(form.List6.count(), 2);
    form.List6_KeyUp(46, 0);
    EXPECT_EQ(form.List6.items(), std::vector<std::string>{"Other,OTH"});
    EXPECT_EQ(count_logged("List6_KeyUp", "Not Set"), 2);
}

TEST_F(ListEditing, ListContainsIsACaseInsensitiveExactMatch) {
    ListBox& list = form.List6;
    list.add_item("S&P 500 Index (SPX),$SPX");
    // An empty item really is in the list, so the last case shows that an empty text is reported
    // as not found even then.
    list.add_item("");
    const std::pair<const char*, bool> cases[] = {{"S&P 500 Index (SPX),$SPX", true},
                                                  {"s&p 500 index (spx),$spx", true},
                                                  {"S&P 500 Index (SPX)", false},
                                                  {"S&P 500 Index (SPX),$SPX ", false},
                                                  {"", false}};
    for (const auto& [text, found] : cases) EXPECT_EQ(ListContains(list, text), found) << text;
}

TEST_F(ListEditing, EditsLogTheirNames) {
    load(1);
    start_logging();
    // No issue contains this text, so the click adds nothing and still has to log its name.
    form.Text5.set_text("zzz");
    form.AddByString.click();
    form.List5_OLEStartDrag();
    form.List6_OLEDragDrop("0");
    form.List6_DblClick();
    form.MoveAllToDownloadList.click();
    auto named = logged("Not Set");
    // ClearList_Click and ChangeCaptionsOnButtons are not called directly after logging starts, so
    // their entries must come from the other actions. Only presence is checked, not order or
    // number.
    for (const char* name : {"AddByString_Click", "List5_OLEStartDrag", "List6_OLEDragDrop", "List6_DblClick",
                             "MoveAllToDownloadList_Click", "ClearList_Click", "ChangeCaptionsOnButtons"})
        EXPECT_NE(std::find(named.begin(), named.end(), name), named.end()) << name;
}

} // namespace
} // namespace corvane::test
