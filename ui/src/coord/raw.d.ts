// Shell programs kept as files of their own and shipped as text in the page's bundle.
declare module '*.sh?raw' {
  const text: string;
  export default text;
}
