export { UsageItem } from './UsageItem';
export { formatTokens, subtractUsage, sumUsage, tokenTotal, ZERO_USAGE, type UsageTotals } from './figures';
