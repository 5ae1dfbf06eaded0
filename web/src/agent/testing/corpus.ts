// Realistic documents covering every node and every mark the Markdown dialect
// writes. Shared by the round-trip test, the random test and the benchmarks.
import type { Node as PMNode } from "prosemirror-model";
import { b } from "../../document/testing/builders";

const CID = "7d9f0b2e-3c4a-4b5d-8e6f-0a1b2c3d4e5f";

export function corpus(): { name: string; doc: PMNode }[] {
  return [
    {
      name: "meeting notes",
      doc: b.doc(
        b.t("Weekly ", b.em("sync")),
        b.p("Attendees: Ana, Bo and ", b.strong("Chen"), "."),
        b.h1("Decisions"),
        b.ul(
          b.li(b.p("Ship the ", b.code("v2"), " importer")),
          b.li(b.p("Move the launch"), b.ul(b.li(b.p("to ", b.strong("Friday"))), b.li(b.p("after QA")))),
          b.li(b.p("Drop ", b.s("legacy"), " mode")),
        ),
        b.h2("Action items"),
        b.ul(b.li(b.cbx(), b.p("Write the ", b.a({ href: "https://example.com/design" }, "design doc"))), b.li(b.cb(), b.p("Review ", b.em("drafts")))),
        b.p(),
        b.hr(),
        b.p("See ", b.a({ href: "https://example.com/notes", title: "Notes" }, "the notes"), " for more."),
      ),
    },
    {
      name: "technical design",
      doc: b.doc(
        b.t("Cache design"),
        b.p("The cache sits ", b.hl("in front of"), " the store and ", b.comment({ commentId: CID }, "never"), " blocks."),
        b.h3("Numbers"),
        b.table(
          b.tr(b.th(b.p("Metric")), b.th(b.p("Target")), b.th(b.p())),
          b.tr(b.td(b.p("p99 ", b.strong("latency"))), b.td(b.p("20 ms")), b.td(b.p("ok"))),
          b.tr(b.td(b.p("hit rate")), b.td(b.p()), b.td(b.p("tbd"))),
        ),
        b.pre({ language: "ts" }, "const cache = new Map();\n\nfunction get(k: string) {\n  return cache.get(k);\n}"),
        b.ol(b.li(b.p("Measure")), b.li(b.p("Tune"), b.ol(b.li(b.p("sizes")), b.li(b.p("ttl")))), b.li(b.p("Repeat"))),
        b.bq(b.p("Premature optimisation is the root of ", b.strong("all ", b.em("evil"))), b.p("— Knuth")),
        b.img({ alt: "diagram", title: "Overview", src: "https://img.example/d.png", width: 640, imageId: "img-1", loaded: true }),
        b.img({ src: "local://doc/abc" }),
        b.p("Done."),
      ),
    },
    {
      name: "plain essay",
      doc: b.doc(
        b.t("On walking"),
        b.p("Walking is ", b.strong(b.em("underrated")), ", ", b.em("cheap"), " and ", b.a({ href: "https://example.com/w" }, b.strong("healthy")), "."),
        b.p("A second paragraph, with commas; colons: and (brackets)."),
        b.h1("Further"),
        b.p("End ", b.s("of"), " text."),
      ),
    },
  ];
}
