// The schema's parser for pasted and dropped HTML, finding each element's rule
// by its tag name. The library tries an element against every tag rule in turn
// (a selector match each), so a list item of a large paste was tested against
// thirty rules before its own; here only rules that can match its name are.
import { DOMParser, type Schema, type TagParseRule } from "prosemirror-model";

/** A selector that can match only elements of one name: that name, lower case. */
const ONE_NAME = /^([a-z][a-z0-9-]*)(?:[.#[][^\s,>+~()]*)?$/i;
const HTML = "http://www.w3.org/1999/xhtml";

interface Indexed {
  rule: TagParseRule;
  /** Its place among all the tag rules: the order rules are tried in. */
  at: number;
}

interface ParserInternals {
  tags: TagParseRule[];
  matchTag(dom: Node, context: unknown, after?: TagParseRule): TagParseRule | undefined;
}

export class IndexedDOMParser extends DOMParser {
  private readonly byName = new Map<string, Indexed[]>();
  private readonly anyName: Indexed[] = [];
  private readonly place = new Map<TagParseRule, number>();

  constructor(schema: Schema, rules: DOMParser["rules"]) {
    super(schema, rules);
    const tags = (this as unknown as ParserInternals).tags;
    const named = new Map<string, Indexed[]>();
    tags.forEach((rule, at) => {
      this.place.set(rule, at);
      const name = ONE_NAME.exec(rule.tag)?.[1].toLowerCase();
      if (name) named.set(name, [...(named.get(name) ?? []), { rule, at }]);
      else this.anyName.push({ rule, at });
    });
    // Each name's own rules merged with the rules for any name, in the original order.
    for (const [name, own] of named)
      this.byName.set(
        name,
        [...own, ...this.anyName].sort((a, b) => a.at - b.at),
      );
  }

  static fromSchema(schema: Schema): IndexedDOMParser {
    return (
      (schema.cached.indexedDomParser as IndexedDOMParser | undefined) ??
      (schema.cached.indexedDomParser = new IndexedDOMParser(schema, DOMParser.fromSchema(schema).rules))
    );
  }

  /** Finds the first rule after `after` matching `dom`, as the library does, trying only rules its name allows. */
  matchTag(dom: Node, context: { matchesContext(context: string): boolean }, after?: TagParseRule): TagParseRule | undefined {
    const el = dom as HTMLElement;
    if (el.namespaceURI !== HTML) return (DOMParser.prototype as unknown as ParserInternals).matchTag.call(this, dom, context, after);
    const candidates = this.byName.get(el.localName) ?? this.anyName;
    const from = after ? (this.place.get(after) ?? -1) : -1;
    for (const { rule, at } of candidates) {
      if (at <= from || !el.matches(rule.tag)) continue;
      if (rule.namespace !== undefined && el.namespaceURI !== rule.namespace) continue;
      if (rule.context && !context.matchesContext(rule.context)) continue;
      if (rule.getAttrs) {
        const result = rule.getAttrs(el);
        if (result === false) continue;
        rule.attrs = result || undefined;
      }
      return rule;
    }
    return undefined;
  }
}
