// ---- Starting the page -----------------------------------------------------------------

stepList.wire();
examples.wire();
share.wire();
solution.wire();
// A link with a problem in it opens with that problem in place of the example.
share.open();
wire();
